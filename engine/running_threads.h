#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vestrel {

// Counts the threads a caller started through a WorkPort, so that it can
// wait for them to end. Each thread holds its own share of the count: the
// last thing it does is to count itself out, after which it touches nothing
// of its caller's.
class RunningThreads {
  public:
    // Wraps work so that its end is counted; the count grows at once, so a
    // start the port refuses must be told with refused().
    std::function<void()> counted(std::function<void()> work) {
        {
            std::lock_guard lock(count_->mutex);
            ++count_->running;
        }
        return [count = count_, work = std::move(work)]() mutable {
            work();
            work = nullptr;  // what it captured goes before the caller may
            count->leave();
        };
    }
    void refused() { count_->leave(); }

    void waitAll() {
        std::unique_lock lock(count_->mutex);
        count_->ended.wait(lock, [this] { return count_->running == 0; });
    }
    bool waitAllUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(count_->mutex);
        return count_->ended.wait_until(lock, deadline, [this] { return count_->running == 0; });
    }

  private:
    struct Count {
        std::mutex mutex;
        std::condition_variable ended;
        int running = 0;
        void leave() {
            std::lock_guard lock(mutex);
            --running;
            ended.notify_all();
        }
    };
    std::shared_ptr<Count> count_ = std::make_shared<Count>();
};

}  // namespace vestrel
