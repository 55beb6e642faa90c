#include "engine/worker_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vestrel {

struct WorkerThread::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;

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
    std::thread([queue = queue_] { queue->serve(); }).detach();
}

WorkerThread::~WorkerThread() {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->stopping = true;
        queue_->tasks.clear();
    }
    queue_->ready.notify_all();
}

void WorkerThread::run(std::function<void()> task) {
    {
        std::lock_guard lock(queue_->mutex);
        queue_->tasks.push_back(std::move(task));
    }
    queue_->ready.notify_one();
}

}  // namespace vestrel
