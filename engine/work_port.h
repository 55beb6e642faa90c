#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine/clock.h"

namespace vestrel {

// Every way the program runs work away from the calling thread, and the
// clock it reads: one port, so that tests step the work by hand and the
// program can tell at its end whether any thread is still out.
class WorkPort {
  public:
    virtual ~WorkPort() = default;

    // Finite work (no file on a share, nothing that waits on a person) on a
    // shared pool; returns at once. Tasks given may run side by side.
    virtual void runSoon(std::function<void()> task) = 0;

    // Starts work on a thread of its own, which may block in the kernel for
    // as long as a share does; nobody is made to wait for it. Answers "" once
    // started, else the system's reason (work then never runs); never throws.
    virtual std::string startThread(std::function<void()> work) = 0;

    // Runs task on the pool once `delay` has passed on the clock.
    virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;

    virtual Clock& clock() = 0;
};

}  // namespace vestrel
