#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/folder_events.h"
#include "engine/interval_text.h"
#include "engine/watcher.h"
#include "platform/watch_services.h"
#include "tests/support/fakes.h"

namespace vestrel::bench {

// A timer of the benchmark's own loop: its ticks run on the UI thread, in
// TimedUiQueue::runUntil, as a window timer's do.
class LoopTimer : public ScanTimer {
  public:
    using Clock = std::chrono::steady_clock;
    void setInterval(int milliseconds) override {
        interval_ = std::chrono::milliseconds(milliseconds);
    }
    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return due_.has_value(); }
    void onTick(std::function<void()> tick) { tick_ = std::move(tick); }
    // When the next tick is due; none while off.
    const std::optional<Clock::time_point>& due() const { return due_; }
    void fire();

  private:
    std::chrono::milliseconds interval_{0};
    std::optional<Clock::time_point> due_;
    std::function<void()> tick_;
};

// The UI thread's queue, run by the benchmark's own thread, which keeps the
// longest time one task kept that thread busy (its CPU time, so that a busy
// machine does not count as the program's work).
class TimedUiQueue : public UiQueue {
  public:
    void post(std::function<void()> task) override;
    // Runs tasks, and the timer's ticks, as they come until `done` holds;
    // throws after a long wait. `done` is asked again by checkBy at the latest.
    void runUntil(const std::function<bool()>& done,
                  std::chrono::steady_clock::time_point checkBy =
                      std::chrono::steady_clock::time_point::max());
    void setTimer(LoopTimer* timer) { timer_ = timer; }
    // Runs a call as the UI thread does, timing it like a task.
    void runTimed(const std::function<void()>& call);

    double longestMilliseconds() const { return longest_; }
    void resetLongest() { longest_ = 0; }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    double longest_ = 0;
    LoopTimer* timer_ = nullptr;
};

// Counts the alerts handed on to the listeners (the history, the command),
// without spelling their lines: that would be counted as the watch's work.
class CountingAlertListener : public AlertListener {
  public:
    void alertRaised(const std::vector<std::string>&,
                     std::shared_ptr<const ChangeRecords> records) override {
        ++alerts;
        lastCount = records->count();
    }
    int alerts = 0;
    std::size_t lastCount = 0;
};

// The monitoring cycle as the program runs it, without a window: the real
// Watcher over a real directory in slot 1, its scans and comparisons on their
// own threads, with the caller's thread as the UI thread. The interval timer
// ticks only when tick() says; events, where given, are scanned at their
// time.
class HeadlessWatch {
  public:
    explicit HeadlessWatch(const std::string& directory, FolderEvents* events = nullptr,
                           int intervalSeconds = kDefaultInterval);
    ~HeadlessWatch();

    // The Ignore setting of the next activation.
    void ignore(const std::string& patterns);
    // Activation until the watch runs.
    void activate();
    // One tick through to its comparison; true when it raised the alert.
    bool tick();
    // Runs the UI thread until the alert has handed the window its report.
    void waitForAlert();
    // Runs the UI thread until the latest alert has been handed on to the
    // listeners, which happens once its report has settled.
    void waitForHandedOn();
    // Runs the UI thread for that long.
    void idle(std::chrono::milliseconds duration);

    // The longest the UI thread was kept busy by one step since the last reset.
    double longestUiMilliseconds() const { return ui_.longestMilliseconds(); }
    void resetUiTiming() { ui_.resetLongest(); }
    std::size_t reportLines() const { return window_.report.size(); }
    // The alerts handed on so far, and the last one's record count.
    int alertsHandedOn() const { return alertListener_.alerts; }
    std::size_t recordsHandedOn() const { return alertListener_.lastCount; }
    const Watcher& watcher() const { return *watcher_; }

  private:
    std::string settingsPath_;
    testing::FakeWindow window_;
    testing::ManualTimer timer_;
    testing::ManualTimer checkTimer_;
    LoopTimer dueTimer_;
    // As the program puts them together, with a silent sound and no
    // folder events of their own.
    WatchServices services_{{.work = nullptr,
                             .sound = std::make_shared<testing::RecordingSound>(),
                             .folderEvents = false,
                             .alertCommandSettings = ""}};
    testing::RecordingNotifier notifier_;
    CountingAlertListener alertListener_;
    TimedUiQueue ui_;
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace vestrel::bench
