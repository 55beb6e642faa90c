/*
 * Implements the engine's Clock over std::chrono::steady_clock, which never runs backwards, so the
 * difference of two readings is elapsed time.
 */
#pragma once

#include <chrono>

#include "engine/clock.h"

namespace vestrel {

class SteadyClock final : public Clock {
  public:
    std::int64_t milliseconds() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace vestrel
