#pragma once

#include <functional>

namespace vestrel {

// The user-interface thread's queue of work. The shell runs posted tasks on
// that thread, in the order posted, between its other events.
class UiQueue {
  public:
    virtual ~UiQueue() = default;
    // Safe from any thread; returns at once.
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace vestrel
