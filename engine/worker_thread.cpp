#include "engine/worker_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/thread_start.h"

namespace vestrel {

struct WorkerThread::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool served = false;  // its thread is running

    // Under the mutex, so that one thread at most serves the queue.
    bool startServing(const std::shared_ptr<Queue>& self) {
        if (!served) served = startDetached("a worker thread", [self] { self->serve(); });
        return served;
    }

    void serve() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [this] { return stopping || !tasks.empty(); });
                if (stopping) return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
};

WorkerThread::WorkerThread() : queue_(std::make_shared<Queue>()) {
    std::lock_guard lock(queue_->mutex);
    queue_->startServing(queue_);
}

WorkerThread::~WorkerThread() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        queue_->tasks.clear();
    }
    queue_->ready.notify_all();
}

// Without a thread (the system had none to give, and still has none) the
// task is refused: it never runs, and the line saying so has been told.
void WorkerThread::run(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        if (!queue_->startServing(queue_)) return;
        queue_->tasks.push_back(std::move(task));
    }
    queue_->ready.notify_one();
}

}  // namespace vestrel
