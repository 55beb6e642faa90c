#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/work_port.h"
#include "tests/support/fakes.h"

namespace vestrel::testing {

// A WorkPort the test steps by hand: nothing runs until runQueued(), and
// delayed tasks come due only as advance() moves the clock. A thread of its
// own is a queued task like any other, so work that waits for a thread it
// started (a scan of a folder large enough for stat workers) waits forever
// here: such work needs the real port.
class ManualWorkPort final : public WorkPort {
  public:
    void runSoon(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        queued_.push_back(std::move(task));
    }
    std::string startThread(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        if (!refusal_.empty()) return refusal_;
        queued_.push_back(std::move(work));
        ++threadsStarted_;
        return {};
    }
    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        delayed_.emplace(clock_.now + delay.count(), std::move(task));
    }
    Clock& clock() override { return clock_; }

    // Runs what is queued, and what that queues, until nothing is; how many ran.
    int runQueued() {
        int ran = 0;
        while (std::function<void()> task = next()) {
            task();
            ++ran;
        }
        return ran;
    }
    // Moves the clock on; delayed tasks due by then join the queue in the
    // order of their times.
    void advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        clock_.now += by.count();
        while (!delayed_.empty() && delayed_.begin()->first <= clock_.now)
            queued_.push_back(std::move(delayed_.extract(delayed_.begin()).mapped()));
    }
    // While not empty, startThread answers this reason.
    void refuseThreads(std::string reason) {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(reason);
    }
    std::size_t queued() const {
        std::lock_guard lock(mutex_);
        return queued_.size();
    }
    int threadsStarted() const {
        std::lock_guard lock(mutex_);
        return threadsStarted_;
    }

  private:
    std::function<void()> next() {
        std::lock_guard lock(mutex_);
        if (queued_.empty()) return nullptr;
        std::function<void()> task = std::move(queued_.front());
        queued_.pop_front();
        return task;
    }

    mutable std::mutex mutex_;
    ManualClock clock_;
    std::deque<std::function<void()>> queued_;
    std::multimap<std::int64_t, std::function<void()>> delayed_;
    std::string refusal_;
    int threadsStarted_ = 0;
};

}  // namespace vestrel::testing
