/*
 * Merges looks at named entries into an earlier snapshot and compares the outcome. One pass over a
 * slot's earlier lines tells looked-at lines from untouched ones: addLookedLines keeps the first
 * kind, lookedPart the second, followed by the lines found now. compareLooks uses the first where
 * looks alone decide the result and the second otherwise, while lookedSnapshot uses the second to
 * give the state of the slots. The names of a look must be sorted, since membership is settled by
 * binary search.
 */
#include "engine/entry_look.h"

#include <algorithm>
#include <bitset>
#include <exception>
#include <string_view>

#include "engine/entry_line.h"
#include "engine/snapshot_diff.h"

namespace vestrel {

namespace {

// Whether a name is among the looked-at ones. Most lines are told apart by
// their length alone, so a pass over a big folder costs little more than
// reading its lengths.
class LookedNames {
  public:
    explicit LookedNames(const std::vector<std::string>& names) : names_(names) {
        for (const std::string& name : names) lengths_.set(bucket(name.size()));
    }
    bool contains(std::string_view name) const {
        if (!lengths_.test(bucket(name.size()))) return false;
        return std::binary_search(names_.begin(), names_.end(), name,
                                  [](std::string_view a, std::string_view b) { return a < b; });
    }

  private:
    static constexpr std::size_t kBuckets = 512;
    // Names of 511 bytes or more share the last bucket; the binary search then tells them apart.
    static std::size_t bucket(std::size_t length) { return std::min(length, kBuckets - 1); }

    const std::vector<std::string>& names_;
    std::bitset<kBuckets> lengths_;
};

// Calls visit(k, looked) for every line k of range, looked telling whether it
// stands for one of the names.
template <typename Visit>
void forEachLine(const Snapshot& earlier, const LineRange& range, const EntryLook& look,
                 Visit visit) {
    const LookedNames names(*look.names);
    const std::string prefix = pathPlusName(look.folder, "");
    for (std::size_t k = range.begin; k < range.end; ++k) {
        const std::string_view path = earlier.added(k).path;
        // The size test comes first because substr throws when it starts past the end. With folder
        // "a" the prefix is "a/", so "a/b.txt" is looked up as "b.txt"; the prefix itself is
        // compared only once the name has matched.
        const bool looked = path.size() > prefix.size() &&
                            names.contains(path.substr(prefix.size())) && path.starts_with(prefix);
        visit(k, looked);
    }
}

}  // namespace

void addLookedLines(const Snapshot& earlier, const LineRange& range, const EntryLook& look,
                    Snapshot& into) {
    forEachLine(earlier, range, look, [&](std::size_t k, bool looked) {
        if (looked) into.addFrom(earlier, k, k + 1);
    });
}

std::shared_ptr<const Snapshot> lookedPart(const Snapshot& earlier, const LineRange& range,
                                           const EntryLook& look) {
    auto part = std::make_shared<Snapshot>();
    forEachLine(earlier, range, look, [&](std::size_t k, bool looked) {
        if (!looked) part->addFrom(earlier, k, k + 1);
    });
    // An entry that has gone has no found line and so drops out; one that still exists moves to
    // the end of the part.
    if (look.found.source)
        part->addFrom(*look.found.source, look.found.range.begin, look.found.range.end);
    return part;
}

Assembled lookedSnapshot(std::shared_ptr<const Snapshot> earlier, const SlotRanges& ranges,
                         const SlotLooks& looks) {
    SlotParts parts;
    for (int slot = 0; slot < kSlotCount; ++slot)
        parts[slot] = looks[slot] ? SlotLines::all(lookedPart(*earlier, ranges[slot], *looks[slot]))
                                  : SlotLines{earlier, ranges[slot]};
    return assemble(parts);
}

Comparison compareLooks(const Snapshot& earlier, const SlotRanges& ranges, SlotParts parts,
                        const SlotLooks& looks, const std::vector<int>& fresh, ChangeRecords notes,
                        SlotSides sides) {
    // Notes are taken in only by compareParts, so they rule out the short way; an empty fresh does
    // not.
    const bool onlyLooks = notes.empty() && std::all_of(fresh.begin(), fresh.end(),
                                                        [&](int slot) { return looks[slot]; });
    Comparison result;
    try {
        if (onlyLooks) {
            Snapshot before;
            Snapshot after;
            // Each side's ranges are those of the named lines it was given.
            SlotSides named{.startDevices = sides.startDevices, .scanDevices = sides.scanDevices};
            for (int slot = 0; slot < kSlotCount; ++slot) {
                if (!looks[slot]) continue;
                // These ranges count within before and after, not within earlier: if the first
                // look adds 2 lines and the next adds 1, they get 0 to 2 and 2 to 3.
                named.startRanges[slot].begin = before.count();
                addLookedLines(earlier, ranges[slot], *looks[slot], before);
                named.startRanges[slot].end = before.count();
                const SlotLines& found = looks[slot]->found;
                named.scanRanges[slot].begin = after.count();
                if (found.source) after.addFrom(*found.source, found.range.begin, found.range.end);
                named.scanRanges[slot].end = after.count();
            }
            reportDifferences(before, after, *result.records, named);
            return result;
        }
        // Found lines alone would make every untouched entry seem deleted, so a looked slot is
        // made whole before it is compared.
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (looks[slot])
                parts[slot] = SlotLines::all(lookedPart(earlier, ranges[slot], *looks[slot]));
        sides.startRanges = ranges;
        return compareParts(earlier, parts, std::move(notes), sides);
    } catch (const std::exception& error) {
        // Drops records written before the throw, so the caller gets the error without half a
        // list.
        result = {};
        result.error = error.what();
    }
    return result;
}

}  // namespace vestrel
