/*
 * Compares an earlier snapshot with the parts of a later one, cheapest test first. With no notes
 * given and every line repeated, compareParts stops after partsRepeat. Otherwise assemble joins
 * the parts and tells where each slot's lines ended up, and reportDifferences works from both
 * snapshots and those ranges. A standard exception on the way comes back as text in the result.
 */
#include "engine/slot_comparison.h"

#include <exception>

#include "engine/snapshot_diff.h"

namespace vestrel {

SlotLines SlotLines::all(std::shared_ptr<const Snapshot> snapshot) {
    // Counted before the pointer is moved from; a null snapshot gives the empty range 0 to 0.
    const std::size_t count = snapshot ? snapshot->count() : 0;
    return {std::move(snapshot), {0, count}};
}

namespace {

// The one part with lines, when it holds all of its snapshot; else -1.
int soleWholePart(const SlotParts& parts) {
    int sole = -1;
    for (std::size_t slot = 0; slot < parts.size(); ++slot) {
        const SlotLines& part = parts[slot];
        if (!part.source || part.range.begin == part.range.end) continue;
        const bool whole = part.range.begin == 0 && part.range.end == part.source->count();
        // A second part with lines, or a partial one, means the lines must really be joined.
        if (sole >= 0 || !whole) return -1;
        sole = static_cast<int>(slot);
    }
    return sole;
}

}  // namespace

Assembled assemble(const SlotParts& parts) {
    // One watched directory, the usual case: its scan serves as it is, so a
    // big directory is never held twice.
    if (const int sole = soleWholePart(parts); sole >= 0) {
        Assembled result{parts[sole].source, {}};
        for (int slot = 0; slot < static_cast<int>(parts.size()); ++slot) {
            // Slots without lines get empty ranges where their lines would have stood: with slot 2
            // holding 7 lines, slots 0 and 1 get {0, 0}, slot 2 {0, 7}, slots 3 and 4 {7, 7}.
            const std::size_t at = slot <= sole ? 0 : parts[sole].source->count();
            result.ranges[slot] = {at, slot == sole ? parts[sole].source->count() : at};
        }
        return result;
    }
    auto snapshot = std::make_shared<Snapshot>();
    Assembled result{snapshot, {}};
    for (std::size_t slot = 0; slot < parts.size(); ++slot) {
        const SlotLines& part = parts[slot];
        result.ranges[slot].begin = snapshot->count();
        if (part.source) snapshot->addFrom(*part.source, part.range.begin, part.range.end);
        result.ranges[slot].end = snapshot->count();
    }
    // Has to wait until all parts are in, since only then is it known how much of each shared
    // chunk is used.
    snapshot->compactSharedPaths();
    return result;
}

bool partsRepeat(const Snapshot& earlier, const SlotParts& parts) {
    std::size_t next = 0;
    for (const SlotLines& part : parts) {
        if (!part.source) continue;
        for (std::size_t k = part.range.begin; k < part.range.end; ++k, ++next) {
            if (next == earlier.count()) return false;
            const Snapshot::Line mine = earlier.added(next);
            const Snapshot::Line theirs = part.source->added(k);
            if (mine.path != theirs.path || !mine.sameStateAs(theirs)) return false;
        }
    }
    // Falling short counts as a change too: lines missing at the end show only here.
    return next == earlier.count();
}

bool partRepeats(const Snapshot& earlier, const LineRange& range, const SlotLines& part) {
    const std::size_t count = part.source ? part.range.end - part.range.begin : 0;
    if (count != range.end - range.begin) return false;
    for (std::size_t k = 0; k < count; ++k) {
        const Snapshot::Line mine = earlier.added(range.begin + k);
        const Snapshot::Line theirs = part.source->added(part.range.begin + k);
        if (mine.path != theirs.path || !mine.sameStateAs(theirs)) return false;
    }
    return true;
}

Comparison compareParts(const Snapshot& earlier, const SlotParts& parts, ChangeRecords notes,
                        SlotSides sides) {
    Comparison result;
    if (notes.empty() && partsRepeat(earlier, parts)) return result;
    try {
        result.later = assemble(parts);
        sides.scanRanges = result.later.ranges;
        *result.records = std::move(notes);
        reportDifferences(earlier, *result.later.snapshot, *result.records, sides);
    } catch (const std::exception& error) {
        result.error = error.what();
        // The old records may be half filled, so a failed comparison hands on an empty list,
        // without the notes.
        result.records = std::make_shared<ChangeRecords>();
    }
    return result;
}

}  // namespace vestrel
