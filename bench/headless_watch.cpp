/*
 * Runs a Watcher without a window, with the calling thread playing the UI thread. Other threads
 * hand work over through TimedUiQueue::post(); runUntil() takes it out one task at a time, mixed
 * with the ticks of one LoopTimer, until a condition holds. HeadlessWatch connects the watcher to
 * that queue, and its activate(), tick(), waits and idle() differ mainly in the condition they
 * pass. The mutex guards the task list alone: the longest time belongs to the thread that runs the
 * loop.
 */
#include "bench/headless_watch.h"

#include <time.h>
#include <unistd.h>

#include <stdexcept>

namespace vestrel::bench {

namespace {

// Counts the calling thread's CPU time only, so work on other threads stays out, and both readings
// of a difference must come from the same thread.
double threadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

void TimedUiQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

void TimedUiQueue::runTimed(const std::function<void()>& call) {
    const double start = threadMilliseconds();
    call();
    longest_ = std::max(longest_, threadMilliseconds() - start);
}

// Enabling a timer that is already on starts its wait afresh from now.
void LoopTimer::setEnabled(bool enabled) {
    due_.reset();
    if (enabled) due_ = Clock::now() + interval_;
}

void LoopTimer::fire() {
    // The next tick is reckoned from the last due time, not from now, so delays do not add up: due
    // at 1000 ms with an interval of 200, run at 1050, it is next due at 1200. It is set before
    // the call so that a tick which turns the timer off or restarts it has the last word. The
    // timer must be on, as runUntil() checks.
    due_ = *due_ + interval_;
    if (tick_) tick_();
}

void TimedUiQueue::runUntil(const std::function<bool()>& done,
                            std::chrono::steady_clock::time_point checkBy) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // The wait ends at the earliest of the five-minute limit, checkBy and the timer's due
            // time, or sooner when a task arrives.
            auto wakeAt = std::min(deadline, checkBy);
            if (timer_ && timer_->due()) wakeAt = std::min(wakeAt, *timer_->due());
            posted_.wait_until(lock, wakeAt, [this] { return !tasks_.empty(); });
            const auto now = std::chrono::steady_clock::now();
            // Waiting tasks go before a due tick, and the limit counts only when neither is ready.
            // Waking for checkBy alone falls through to the last branch, which asks done() again.
            if (!tasks_.empty()) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
            } else if (timer_ && timer_->due() && *timer_->due() <= now) {
                task = [timer = timer_] { timer->fire(); };
            } else if (now >= deadline) {
                throw std::runtime_error("the watch never came back");
            } else {
                continue;
            }
        }
        // The lock is released by now, so the task can call post() itself without blocking on the
        // mutex.
        runTimed(task);
    }
}

// The settings file lives in memory (/dev/shm) when it can: its eight flushed
// writes per activation would otherwise be measured as the scan's.
HeadlessWatch::HeadlessWatch(const std::string& directory, FolderEvents* events,
                             int intervalSeconds)
    : settingsPath_(
          (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
          "/vestrel-bench-" + std::to_string(getpid()) + ".INI") {
    window_.settings.folders[0] = directory;
    window_.settings.interval = intervalToText(intervalSeconds);
    watcher_ = std::make_unique<Watcher>(services_.watcherPorts({.window = window_,
                                                                 .intervalTimer = timer_,
                                                                 .checkTimer = checkTimer_,
                                                                 .dueTimer = dueTimer_,
                                                                 .ui = ui_,
                                                                 .notifier = notifier_,
                                                                 .alertListener = alertListener_,
                                                                 .folderEvents = events}),
                                         settingsPath_);
    dueTimer_.onTick([this] { watcher_->runDueScans(); });
    // Only this timer is run by the loop; the other two are manual, so idle() does not make them
    // tick.
    ui_.setTimer(&dueTimer_);
}

HeadlessWatch::~HeadlessWatch() {
    // With the watcher gone first, it cannot write the settings file again after the unlink.
    watcher_.reset();
    unlink(settingsPath_.c_str());
}

void HeadlessWatch::ignore(const std::string& patterns) {
    window_.settings.ignore = patterns;
}

void HeadlessWatch::activate() {
    ui_.runTimed([this] { watcher_->activate(); });
    ui_.runUntil([this] { return !watcher_->isBusy(); });
    // No longer busy yet not watching means the start failed; whatever texts the window was given
    // go into the error.
    if (!watcher_->isWatching()) {
        std::string why;
        for (const auto& text : window_.messages) why += "; " + text;
        for (const auto& text : window_.errors) why += "; " + text;
        for (const auto& text : window_.intervalErrors) why += "; " + text;
        for (const auto& text : window_.report) why += "; " + text;
        throw std::runtime_error("the activation did not start a watch" + why);
    }
}

bool HeadlessWatch::tick() {
    // Lines of an earlier report would otherwise be taken for this tick's.
    window_.report.clear();
    ui_.runTimed([this] { watcher_->tick(); });
    ui_.runUntil([this] { return !watcher_->isBusy(); });
    return !watcher_->isWatching();
}

void HeadlessWatch::waitForAlert() {
    // Lines already in the report end this wait at once, as nothing here clears them.
    ui_.runUntil([this] { return !window_.report.empty(); });
}

void HeadlessWatch::waitForHandedOn() {
    ui_.runUntil([this] { return !window_.report.empty() && alertListener_.alerts > 0; });
}

void HeadlessWatch::idle(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    // The end serves as checkBy too; without it a quiet queue would sleep on past the asked
    // duration.
    ui_.runUntil([end] { return std::chrono::steady_clock::now() >= end; }, end);
}

}  // namespace vestrel::bench
