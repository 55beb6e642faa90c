#include "bench/headless_watch.h"

#include <time.h>
#include <unistd.h>

#include <stdexcept>

namespace vestrel::bench {

namespace {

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

void TimedUiQueue::runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
                throw std::runtime_error("the watch never came back");
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        runTimed(task);
    }
}

// The settings file lives in memory (/dev/shm) when it can: its eight flushed
// writes per activation would otherwise be measured as the scan's.
HeadlessWatch::HeadlessWatch(const std::string& directory)
    : settingsPath_(
          (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
          "/vestrel-bench-" + std::to_string(getpid()) + ".INI") {
    window_.slotTexts[0] = directory;
    watcher_ = std::make_unique<Watcher>(WatcherPorts{.window = window_,
                                                      .intervalTimer = timer_,
                                                      .checkTimer = checkTimer_,
                                                      .dueTimer = dueTimer_,
                                                      .ui = ui_,
                                                      .clock = clock_,
                                                      .background = background_,
                                                      .settingsWorker = settingsWorker_,
                                                      .soundWorker = soundWorker_,
                                                      .sound = sound_,
                                                      .lister = lister_,
                                                      .fileSystem = files_,
                                                      .notifier = notifier_,
                                                      .alertListener = alertListener_,
                                                      .folderEvents = folderEvents_},
                                         settingsPath_);
}

HeadlessWatch::~HeadlessWatch() {
    watcher_.reset();
    unlink(settingsPath_.c_str());
}

void HeadlessWatch::activate() {
    ui_.runTimed([this] { watcher_->activate(); });
    ui_.runUntil([this] { return !watcher_->isBusy(); });
    if (!watcher_->isWatching()) throw std::runtime_error("the activation did not start a watch");
}

bool HeadlessWatch::tick() {
    window_.report.clear();
    ui_.runTimed([this] { watcher_->tick(); });
    ui_.runUntil([this] { return !watcher_->isBusy(); });
    return !watcher_->isWatching();
}

}  // namespace vestrel::bench
