#include "engine/baseline_job.h"

#include "engine/error.h"

namespace vestrel {

Baseline takeBaseline(const BaselineInputs& inputs) {
    Baseline result;
    result.readable = inputs.readable;
    result.unreadable = inputs.unreadable;
    result.error = inputs.error;
    if (!result.error.empty()) return result;
    // After an alert, a slot that cannot be read now is taken as the alert
    // left it, so that it compares as usual once it can be read again.
    SlotParts parts = inputs.parts;
    if (inputs.alertScan) {
        for (int index = 0; index < kSlotCount; ++index) {
            if (!inputs.unanswered[index]) continue;
            parts[index] = {inputs.alertScan, inputs.alertRanges[index]};
            result.keptFromAlert[index] = true;
        }
    }
    try {
        result.assembled = assemble(parts);
    } catch (const Error& failure) {
        result.error = failure.what();
        return result;
    }
    if (!inputs.alertScan) return result;
    Comparison comparison = compareParts(*inputs.alertScan, parts, {},
                                         {.startRanges = inputs.alertRanges,
                                          .startDevices = inputs.alertDevices,
                                          .scanDevices = inputs.devices});
    result.changesSinceAlert = std::move(comparison.records);
    result.afterAlert = std::move(comparison.later);
    return result;
}

}  // namespace vestrel
