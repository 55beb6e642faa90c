/*
 * Offers a steady reading for measuring spans and a wall-clock reading that can jump when the
 * system time is set.
 */
#pragma once

#include <chrono>

#include "engine/clock.h"

namespace vestrel {

class SystemClock final : public Clock {
  public:
    std::int64_t milliseconds() const override { return sinceEpoch<std::chrono::steady_clock>(); }
    std::int64_t wallMilliseconds() const override {
        return sinceEpoch<std::chrono::system_clock>();
    }

  private:
    // Each clock counts from its own epoch, so readings of the two must not be subtracted from
    // each other.
    template <typename C>
    static std::int64_t sinceEpoch() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(C::now().time_since_epoch())
            .count();
    }
};

}  // namespace vestrel
