/*
 * Runs tasks one at a time by letting a single drain loop take them from a shared deque. run adds
 * a task and starts a loop when none is going; the loop ends when the deque is empty or the queue
 * is stopped. The loop holds its own share of the Queue, so it can outlive the SerialQueue that
 * started it. The mutex guards tasks, draining and stopped.
 */
#include "engine/serial_queue.h"

#include <deque>
#include <mutex>
#include <utility>

#include "engine/thread_start.h"

namespace vestrel {

struct SerialQueue::Queue {
    std::shared_ptr<WorkPort> port;
    Runs runs;
    std::string what;
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    bool draining = false;  // a task of the port's is running them
    bool stopped = false;

    // Runs what waits until nothing does; on the pool or a thread of its own.
    void drain() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (stopped || tasks.empty()) {
                    // Cleared under the lock that saw the deque empty, so a task added next finds
                    // no loop and starts one.
                    draining = false;
                    return;
                }
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            // Runs without the lock, so a task may itself call run.
            task();
        }
    }

    void startDraining(const std::shared_ptr<Queue>& self) {
        if (runs == Runs::onPool) return port->runSoon([self] { self->drain(); });
        const std::string refused = port->startThread([self] { self->drain(); });
        if (refused.empty()) return;
        tellThreadRefused(what, refused);
        // Swapped out so that the tasks are destroyed after the lock is released.
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex);
            dropped.swap(tasks);
            draining = false;
        }
    }
};

SerialQueue::SerialQueue(std::shared_ptr<WorkPort> port, Runs runs, std::string what)
    : queue_(std::make_shared<Queue>()) {
    queue_->port = std::move(port);
    queue_->runs = runs;
    queue_->what = std::move(what);
}

SerialQueue::~SerialQueue() {
    std::deque<std::function<void()>> dropped;  // destroyed outside the lock
    std::lock_guard lock(queue_->mutex);
    queue_->stopped = true;
    dropped.swap(queue_->tasks);
}

void SerialQueue::run(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopped) return;
        queue_->tasks.push_back(std::move(task));
        if (std::exchange(queue_->draining, true)) return;
    }
    queue_->startDraining(queue_);
}

}  // namespace vestrel
