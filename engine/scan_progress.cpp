/*
 * Formats scan counts as text for a progress line.
 */
#include "engine/scan_progress.h"

namespace vestrel {

std::string groupedCount(std::uint64_t count) {
    std::string digits = std::to_string(count);
    // Works from the right so that earlier places stay valid: 1234567 becomes 1234,567 and then
    // 1,234,567, while 123 is left alone.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string baselineProgressText(const std::array<SlotProgress, kSlotCount>& slots) {
    std::string text = "Taking the snapshot, entries read so far:";
    for (int index = 0; index < kSlotCount; ++index) {
        const SlotProgress& slot = slots[index];
        if (!slot.used) continue;
        text += " " + std::to_string(index + 1) + ": " + groupedCount(slot.examined);
        if (slot.done) text += " (done)";
        text += ",";
    }
    // With no slot used the text ends in its colon and nothing is cut.
    if (text.back() == ',') text.pop_back();
    return text;
}

}  // namespace vestrel
