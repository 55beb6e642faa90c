#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/change_records.h"
#include "engine/desktop_notifier.h"
#include "engine/slot_comparison.h"
#include "engine/slots.h"

namespace vestrel {

// What an activation's scans gave, gathered on the UI thread.
struct BaselineInputs {
    SlotParts parts;  // the lines of every slot that could be read
    std::array<bool, kSlotCount> readable{};
    // Failed or silent: such a slot is taken as the alert left it.
    std::array<bool, kSlotCount> unanswered{};
    std::vector<UnreadableFolder> unreadable;
    std::string error;  // a scan's own failure ("Unable to insert a line")
    // After an alert: the scan that raised it, to tell what changed since.
    std::shared_ptr<const Snapshot> alertScan;
    SlotRanges alertRanges{};
    // Where each folder was found: by the alert's scan, and now.
    FolderDevices alertDevices{};
    FolderDevices devices{};
};

// The new baseline, and what a reactivation found.
struct Baseline {
    Assembled assembled;
    std::array<bool, kSlotCount> readable{};
    // Unanswered after an alert: the slot's lines are the alert's scan's.
    std::array<bool, kSlotCount> keptFromAlert{};
    std::vector<UnreadableFolder> unreadable;
    // After an alert: what changed between its scan and the new baseline.
    std::shared_ptr<ChangeRecords> changesSinceAlert = std::make_shared<ChangeRecords>();
    Assembled afterAlert;
    std::string error;
};

// Off the UI thread: puts the baseline together and, after an alert,
// compares it with the alert's scan.
Baseline takeBaseline(const BaselineInputs& inputs);

}  // namespace vestrel
