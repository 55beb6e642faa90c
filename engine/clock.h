#pragma once

#include <cstdint>

namespace vestrel {

// The two clocks the engine reads.
class Clock {
  public:
    virtual ~Clock() = default;
    // Monotonic, for how long something has gone without an answer; it may
    // stand still while the machine sleeps.
    virtual std::int64_t milliseconds() const = 0;
    // The time of day the user reads, in milliseconds since 1970 (UTC): it
    // runs on through a suspend and jumps when the time is set.
    virtual std::int64_t wallMilliseconds() const = 0;
};

}  // namespace vestrel
