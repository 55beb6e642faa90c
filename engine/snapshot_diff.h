#pragma once

#include "engine/change_records.h"
#include "engine/slot_comparison.h"
#include "engine/snapshot.h"

namespace vestrel {

// Appends a "deleted" or "modified" record for the baseline's lines in its
// order, then an "added" record for the scan's new lines in its order, each
// with what either scan knew of the entry and the slot it belongs to (by
// `slots`; slot 1 where no range holds the line), the renames among them
// told as such (pairRenames). True when anything was appended. Neither
// snapshot changes.
bool reportDifferences(const Snapshot& start, const Snapshot& scan, ChangeRecords& records,
                       const SlotSides& slots = {});

}  // namespace vestrel
