#pragma once

#include <chrono>
#include <memory>

#include "engine/work_port.h"
#include "platform/system_clock.h"

namespace vestrel {

// The WorkPort over standard threads: a small pool for finite work and
// delayed tasks, a detached thread for each startThread, the system clock.
// Every thread of the program is made here.
class ThreadWorkPort final : public WorkPort {
  public:
    explicit ThreadWorkPort(int poolThreads = 2);
    // Stops the pool: tasks not begun are dropped, one running is awaited.
    // Threads of their own are left to run; each owns what it uses.
    ~ThreadWorkPort() override;
    ThreadWorkPort(const ThreadWorkPort&) = delete;
    ThreadWorkPort& operator=(const ThreadWorkPort&) = delete;

    // Where the pool has no thread and none can be started, the task is
    // refused with one line.
    void runSoon(std::function<void()> task) override;
    std::string startThread(std::function<void()> work) override;
    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
    Clock& clock() override { return clock_; }

    // Whether, by the deadline, the pool has nothing left to run (delayed
    // tasks not yet due aside) and every thread of its own has ended.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);

  private:
    struct State;
    std::shared_ptr<State> state_;
    SystemClock clock_;
};

}  // namespace vestrel
