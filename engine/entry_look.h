#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/slot_comparison.h"
#include "engine/slots.h"
#include "engine/snapshot.h"

namespace vestrel {

// A look at some entries of one slot's folder, asked for by the events that
// named them: their names, and the lines found now for those that exist.
// Every other entry of the slot is known to repeat its baseline part.
struct EntryLook {
    std::string folder;  // as the slot names it; the lines' paths begin with it
    std::shared_ptr<const std::vector<std::string>> names;  // sorted, each once
    SlotLines found;
};
using SlotLooks = std::array<std::optional<EntryLook>, kSlotCount>;

// Adds the lines of `range` of earlier that stand for the looked-at names,
// in its order of adding.
void addLookedLines(const Snapshot& earlier, const LineRange& range, const EntryLook& look,
                    Snapshot& into);

// The slot's whole folder as it is now: the lines of `range` but the looked
// at ones, then the lines found for those.
std::shared_ptr<const Snapshot> lookedPart(const Snapshot& earlier, const LineRange& range,
                                           const EntryLook& look);

// Every slot's folder as the looks found it: the looked slots' parts made
// whole (lookedPart), the others' lines of `ranges` of earlier.
Assembled lookedSnapshot(std::shared_ptr<const Snapshot> earlier, const SlotRanges& ranges,
                         const SlotLooks& looks);

// compareParts for an evaluation in which some slots only looked at named
// entries: when every fresh slot did, only those entries are compared (the
// same comparison, on the named lines of each side), and the later snapshot
// is left out (null): lookedSnapshot makes it when it is needed, so an
// event's alert costs no copy of a big folder. Otherwise each look becomes
// its slot's whole folder and the parts are compared as usual. `sides`
// brings both sides' devices.
Comparison compareLooks(const Snapshot& earlier, const SlotRanges& ranges, SlotParts parts,
                        const SlotLooks& looks, const std::vector<int>& fresh, ChangeRecords notes,
                        SlotSides sides);

}  // namespace vestrel
