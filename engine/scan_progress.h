#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/slots.h"

namespace vestrel {

// How far one slot's scan has got.
struct SlotProgress {
    bool used = false;  // the slot names something
    bool done = false;
    std::uint64_t examined = 0;
};

// The line the window shows while a baseline takes a while, e.g.
// "Taking the snapshot, entries read so far: 1: 12,345 (done), 3: 512".
std::string baselineProgressText(const std::array<SlotProgress, kSlotCount>& slots);

// A count with a comma between thousands: 12,345.
std::string groupedCount(std::uint64_t count);

}  // namespace vestrel
