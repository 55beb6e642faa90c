#include "engine/baseline_job.h"

#include "engine/error.h"

namespace vestrel {

Baseline takeBaseline(const BaselineInputs& inputs) {
    Baseline result;
    result.readable = inputs.readable;
    result.unreadable = inputs.unreadable;
    result.error = inputs.error;
    if (!result.error.empty()) return result;
    try {
        result.assembled = assemble(inputs.parts);
    } catch (const Error& failure) {
        result.error = failure.what();
        return result;
    }
    if (!inputs.alertScan) return result;
    // A slot that cannot be read now is taken as the alert left it.
    SlotParts later = inputs.parts;
    for (int index = 0; index < kSlotCount; ++index)
        if (inputs.unanswered[index]) later[index] = {inputs.alertScan, inputs.alertRanges[index]};
    Comparison comparison = compareParts(*inputs.alertScan, later, {});
    result.changesSinceAlert = std::move(comparison.lines);
    result.afterAlert = std::move(comparison.later);
    return result;
}

}  // namespace vestrel
