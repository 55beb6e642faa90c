#pragma once

#include "engine/change_report.h"
#include "engine/snapshot.h"

namespace vestrel {

// Appends "Deleted " / "Modified " + path for the baseline's lines in its
// order, then "Added " + path for the scan's new lines in its order. True when
// anything was appended. Neither snapshot changes.
bool reportDifferences(const Snapshot& start, const Snapshot& scan, ChangeReport& report);

}  // namespace vestrel
