#include "platform/thread_work_port.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/thread_start.h"

namespace vestrel {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Starts a thread or answers why not; never throws.
std::string tryStart(std::thread& thread, std::function<void()> work) {
    std::string refused = refusedThreadStart();
    if (!refused.empty()) return refused;
    try {
        thread = std::thread(std::move(work));
        return {};
    } catch (const std::exception& error) {
        return threadStartFailure(error);
    }
}

}  // namespace

struct ThreadWorkPort::State {
    const std::size_t poolSize;
    std::mutex mutex;
    std::condition_variable changed;  // work came, work ended, or the pool stops
    std::deque<std::function<void()>> ready;
    std::multimap<SteadyTime, std::function<void()>> delayed;
    std::vector<std::thread> pool;
    int idle = 0;        // pool threads waiting for work
    int busy = 0;        // pool tasks running
    int ownThreads = 0;  // threads of their own still running
    bool stopping = false;

    explicit State(std::size_t size) : poolSize(size) {}

    // Under the mutex. A thread more when nobody is free to take new work;
    // false when the pool has no thread at all and none can be started.
    bool staffed(const std::shared_ptr<State>& self) {
        if (idle > 0 || pool.size() >= poolSize) return !pool.empty();
        std::thread& thread = pool.emplace_back();
        const std::string refused = tryStart(thread, [self] { self->serve(); });
        if (refused.empty()) return true;
        pool.pop_back();
        if (!pool.empty()) return true;
        tellThreadRefused("a pool thread", refused);
        return false;
    }

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopping) return;
            const SteadyTime now = std::chrono::steady_clock::now();
            while (!delayed.empty() && delayed.begin()->first <= now)
                ready.push_back(std::move(delayed.extract(delayed.begin()).mapped()));
            if (!ready.empty()) {
                std::function<void()> task = std::move(ready.front());
                ready.pop_front();
                ++busy;
                lock.unlock();
                task();
                task = nullptr;
                lock.lock();
                --busy;
                changed.notify_all();
                continue;
            }
            ++idle;
            if (delayed.empty()) {
                changed.wait(lock);
            } else {
                // A copy: the entry may be taken by another thread meanwhile.
                const SteadyTime due = delayed.begin()->first;
                changed.wait_until(lock, due);
            }
            --idle;
        }
    }

    void ownThreadEnded() {
        std::lock_guard lock(mutex);
        --ownThreads;
        changed.notify_all();
    }
};

ThreadWorkPort::ThreadWorkPort(int poolThreads)
    : state_(std::make_shared<State>(static_cast<std::size_t>(std::max(1, poolThreads)))) {}

ThreadWorkPort::~ThreadWorkPort() {
    std::vector<std::thread> pool;
    std::deque<std::function<void()>> dropped;
    std::multimap<SteadyTime, std::function<void()>> droppedLater;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        pool.swap(state_->pool);
        dropped.swap(state_->ready);
        droppedLater.swap(state_->delayed);
    }
    state_->changed.notify_all();
    for (std::thread& thread : pool) {
        // The last owner may be a pool task: that thread ends on its own.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

void ThreadWorkPort::runSoon(std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping || !state_->staffed(state_)) return;
        state_->ready.push_back(std::move(task));
    }
    state_->changed.notify_one();
}

void ThreadWorkPort::runAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping || !state_->staffed(state_)) return;
        state_->delayed.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    // Every waiter, so that one waiting for a later time looks again.
    state_->changed.notify_all();
}

std::string ThreadWorkPort::startThread(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->ownThreads;
    }
    std::thread thread;
    const std::string refused =
        tryStart(thread, [state = state_, work = std::move(work)]() mutable {
            work();
            work = nullptr;  // what it captured goes before it counts as ended
            state->ownThreadEnded();
        });
    if (thread.joinable()) thread.detach();
    if (!refused.empty()) state_->ownThreadEnded();
    return refused;
}

bool ThreadWorkPort::waitUntilIdle(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_until(lock, deadline, [this] {
        return state_->ready.empty() && state_->busy == 0 && state_->ownThreads == 0;
    });
}

}  // namespace vestrel
