#pragma once

#include <vector>

#include "engine/entry_look.h"
#include "engine/slot_comparison.h"

namespace vestrel {

// What the alert saw of each slot, which Reactivate compares its new baseline
// with, so that what was already told is not told again: each slot's lines as
// last read whole (or the baseline's), and the entries that events looked at
// since, which stand over those lines.
struct AlertScan {
    SlotParts parts;
    SlotLooks looks;

    // Every slot as the snapshot holds it, nothing looked at.
    static AlertScan of(const Assembled& snapshot);

    // A comparison's fresh slots become what the alert saw: a slot that
    // looked at named entries adds them to its earlier looks; a slot read
    // whole takes its lines from `later` (null: the parts repeated `baseline`).
    void take(const std::vector<int>& fresh, const SlotLooks& found, const Assembled& later,
              const Assembled& baseline);

    // The slots put together with their looks applied; a single snapshot
    // with nothing looked at is taken as it is. Off the user-interface
    // thread: it may copy a big folder. Throws Error as assemble does.
    Assembled assembled() const;
};

// One look standing for both: the newer's lines for the names it looked at,
// the older's for the names only the older looked at.
EntryLook mergedLook(const EntryLook& older, const EntryLook& newer);

}  // namespace vestrel
