#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/change_records.h"
#include "engine/slots.h"
#include "engine/snapshot.h"

namespace vestrel {

// A run of lines of a snapshot, in its order of adding.
struct LineRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};
using SlotRanges = std::array<LineRange, kSlotCount>;
// The device each slot's folder was found on; 0 where it is not known.
using FolderDevices = std::array<std::uint64_t, kSlotCount>;

// What a comparison knows of the slots besides the lines: where each slot's
// lines lie in the earlier and the later snapshot, and where its folder was
// found then and now.
struct SlotSides {
    SlotRanges startRanges{};
    SlotRanges scanRanges{};
    FolderDevices startDevices{};
    FolderDevices scanDevices{};
};

// Where one slot's lines come from: a run of some snapshot (a fresh scan, or
// the baseline's own lines for a slot that has not answered), or none.
struct SlotLines {
    std::shared_ptr<const Snapshot> source;
    LineRange range;

    static SlotLines all(std::shared_ptr<const Snapshot> snapshot);
};
using SlotParts = std::array<SlotLines, kSlotCount>;

// The parts put together in slot order, each in its own order, so that an
// unchanged set of directories repeats the baseline line for line.
struct Assembled {
    std::shared_ptr<const Snapshot> snapshot;
    SlotRanges ranges;
};
// Throws Error("Unable to insert a line") when the lines do not fit. A single
// part that is a whole snapshot is taken as it is, not copied.
Assembled assemble(const SlotParts& parts);

// Whether the parts, one after another, hold exactly the snapshot's lines in
// its order of adding: the usual tick, where nothing changed.
bool partsRepeat(const Snapshot& earlier, const SlotParts& parts);

// Whether the part holds exactly the lines of `range` of the earlier
// snapshot, in its order of adding: a slot that did not change.
bool partRepeats(const Snapshot& earlier, const LineRange& range, const SlotLines& part);

// The outcome of comparing a snapshot with the parts of a later one.
struct Comparison {
    // Not put together (null) when the parts repeat the earlier snapshot.
    Assembled later;
    // notes first, then what reportDifferences reports; never null.
    std::shared_ptr<ChangeRecords> records = std::make_shared<ChangeRecords>();
    std::string error;
};
// Runs on any thread: reads `earlier` and the parts, changes neither.
// `sides` tells the earlier snapshot's slot ranges and both sides' devices
// (its scanRanges are those of the parts put together).
Comparison compareParts(const Snapshot& earlier, const SlotParts& parts, ChangeRecords notes,
                        SlotSides sides = {});

}  // namespace vestrel
