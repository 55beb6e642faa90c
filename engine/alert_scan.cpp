/*
 * Keeps, for each slot, a range of snapshot lines and an optional look that stands over some of
 * them. A scan starts from one snapshot, takes in the fresh slots of each comparison, and is put
 * back together as one assembled snapshot on demand. Looks stay apart from the lines until then,
 * so whole slots are not copied while comparisons are taken in.
 */
#include "engine/alert_scan.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

namespace vestrel {

AlertScan AlertScan::of(const Assembled& snapshot) {
    AlertScan scan;
    for (int slot = 0; slot < kSlotCount; ++slot)
        scan.parts[slot] = {snapshot.snapshot, snapshot.ranges[slot]};
    return scan;
}

void AlertScan::take(const std::vector<int>& fresh, const SlotLooks& found, const Assembled& later,
                     const Assembled& baseline) {
    for (int slot : fresh) {
        if (const auto& look = found[slot]) {
            looks[slot] = looks[slot] ? mergedLook(*looks[slot], *look) : *look;
            continue;
        }
        const Assembled& whole = later.snapshot ? later : baseline;
        parts[slot] = {whole.snapshot, whole.ranges[slot]};
        // Looks from before this whole read would otherwise hide its newer lines.
        looks[slot].reset();
    }
}

Assembled AlertScan::assembled() const {
    const bool looked = std::any_of(looks.begin(), looks.end(), [](const auto& l) { return l; });
    const auto oneSource = [&] {
        return std::all_of(parts.begin(), parts.end(),
                           [&](const SlotLines& part) { return part.source == parts[0].source; });
    };
    // Sharing the source skips the copy. The null test matters because slots that all lack a
    // source also count as having one source.
    if (!looked && oneSource() && parts[0].source) {
        Assembled same{parts[0].source, {}};
        for (int slot = 0; slot < kSlotCount; ++slot) same.ranges[slot] = parts[slot].range;
        return same;
    }
    SlotParts applied = parts;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!looks[slot]) continue;
        const Snapshot empty;
        const SlotLines& part = parts[slot];
        applied[slot] = SlotLines::all(
            lookedPart(part.source ? *part.source : empty, part.range, *looks[slot]));
    }
    return assemble(applied);
}

EntryLook mergedLook(const EntryLook& older, const EntryLook& newer) {
    auto onlyOlder = std::make_shared<std::vector<std::string>>();
    // Both name lists must be sorted, and the union below keeps that true for the next merge. With
    // older {a, b} and newer {b, c}, onlyOlder is {a} and the names become {a, b, c}; if the newer
    // look found no b, the older line for b is dropped.
    std::set_difference(older.names->begin(), older.names->end(), newer.names->begin(),
                        newer.names->end(), std::back_inserter(*onlyOlder));
    auto found = std::make_shared<Snapshot>();
    if (older.found.source)
        addLookedLines(*older.found.source, older.found.range, {older.folder, onlyOlder, {}},
                       *found);
    if (newer.found.source)
        found->addFrom(*newer.found.source, newer.found.range.begin, newer.found.range.end);
    auto names = std::make_shared<std::vector<std::string>>();
    std::set_union(onlyOlder->begin(), onlyOlder->end(), newer.names->begin(), newer.names->end(),
                   std::back_inserter(*names));
    return {newer.folder, std::move(names), SlotLines::all(std::move(found))};
}

}  // namespace vestrel
