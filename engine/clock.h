#pragma once

#include <cstdint>

namespace vestrel {

// A monotonic clock, for how long something has gone without an answer.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t milliseconds() const = 0;
};

}  // namespace vestrel
