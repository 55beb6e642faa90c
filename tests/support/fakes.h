#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/alert_listener.h"
#include "engine/clock.h"
#include "engine/desktop_notifier.h"
#include "engine/executor.h"
#include "engine/folder_events.h"
#include "engine/interval_text.h"
#include "engine/report_text.h"
#include "engine/scan_timer.h"
#include "engine/settings.h"
#include "engine/slots.h"
#include "engine/sound_player.h"
#include "engine/ui_queue.h"
#include "engine/watcher_window.h"

namespace vestrel::testing {

// A window that keeps plain state and records every operation by name, so
// tests can check both the outcome and the order of steps.
class FakeWindow : public WatcherWindow {
  public:
    Settings settings;      // what the fields show
    int settingsShown = 0;  // how often the engine put settings into the fields
    // The wall-clock time the watch is paused until, as the engine last said;
    // empty: not paused.
    std::optional<std::int64_t> pause;
    std::vector<std::string> report;
    bool trayActive = false;
    bool visible = true;
    bool stayOnTop = false;
    std::string activateCaption = "Activate";
    bool panelVisible = false;
    std::size_t alertedLines = 0;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> progress;  // every progress text shown, "" when hidden
    std::vector<std::string> intervalErrors;
    std::vector<std::string> calls;

    void showSettings(const Settings& shown) override { settings = shown, ++settingsShown; }
    Settings shownSettings() const override { return settings; }
    void showPause(std::optional<std::int64_t> until) override { pause = until; }
    void addReportLines(std::shared_ptr<const ChangeRecords> records) override {
        for (std::size_t i = 0; i < records->count(); ++i)
            report.push_back(reportLine(records->at(i)));
    }
    void clearReport() override { record("clearReport"), report.clear(); }
    void setTrayActive(bool active) override { record("setTrayActive"), trayActive = active; }
    void hideWindow() override { record("hideWindow"), visible = false; }
    void setStayOnTop(bool on) override {
        record(on ? "stayOnTop" : "normalStyle"), stayOnTop = on;
    }
    void setNormalState() override { record("setNormalState"); }
    void showInFront() override { record("showInFront"), visible = true; }
    void requestAttention() override { record("requestAttention"); }
    void setActivateCaption(const std::string& caption) override {
        record("caption " + caption), activateCaption = caption;
    }
    void presentAlert(std::size_t changeCount) override {
        record("presentAlert"), panelVisible = true, alertedLines = changeCount;
    }
    void tellAddedLines(std::size_t added) override { record("added " + std::to_string(added)); }
    void showScanProgress(const std::string& text) override { progress.push_back(text); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showError(const std::string& text) override { record("error"), errors.push_back(text); }
    void showIntervalError(const std::string& text) override { intervalErrors.push_back(text); }

    void record(const std::string& call) { calls.push_back(call); }
};

// A timer that never ticks by itself: tests call the tick handler.
class ManualTimer : public ScanTimer {
  public:
    int interval = 0;
    bool enabled = false;
    int starts = 0;
    FakeWindow* log = nullptr;  // when set, timer calls join the window's call log

    void setInterval(int ms) override { interval = ms; }
    void setEnabled(bool on) override {
        if (on) ++starts;
        enabled = on;
        if (log) log->record(on ? "timerOn" : "timerOff");
    }
    bool isEnabled() const override { return enabled; }
};

// Records what would have sounded.
class RecordingSound : public SoundPlayer {
  public:
    std::vector<std::string> played;  // file paths, or "<warning>"
    FakeWindow* log = nullptr;

    void playFile(const std::string& path) override { note(path); }
    void playWarning() override { note("<warning>"); }

  private:
    void note(const std::string& what) {
        played.push_back(what);
        if (log) log->record("sound");
    }
};

// Runs each task at once, in the caller's thread.
class InlineExecutor : public Executor {
  public:
    void run(std::function<void()> task) override { task(); }
};

// Runs each task at once, or, while holding, keeps it until the test steps it.
class SteppedExecutor : public Executor {
  public:
    bool holding = false;
    void run(std::function<void()> task) override {
        if (!holding) return task();
        tasks.push_back(std::move(task));
    }
    // Runs the oldest task kept; false when there is none.
    bool step() {
        if (tasks.empty()) return false;
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        task();
        return true;
    }
    std::deque<std::function<void()>> tasks;
};

// Folder events that the test fires by hand.
class FakeFolderEvents : public FolderEvents {
  public:
    std::array<std::string, kSlotCount> watched;  // empty: no watch
    std::array<std::shared_ptr<const NamePatterns>, kSlotCount> ignored;
    // Whether a watched slot counts as one whose changes events tell (a
    // local folder); off, the watcher takes every slot for a polled one.
    bool telling = false;
    void watch(int slot, const std::string& directory, Changed changed,
               std::shared_ptr<const NamePatterns> ignore = nullptr) override {
        watched.at(slot) = directory;
        changed_.at(slot) = std::move(changed);
        ignored.at(slot) = std::move(ignore);
    }
    void unwatchAll() override {
        watched = {};
        changed_ = {};
        ignored = {};
    }
    bool tellsChanges(int slot) const override { return telling && !watched.at(slot).empty(); }
    // A change of the folder itself, which only a read of the whole folder
    // can follow (dropped when unwatched).
    void fire(int slot) {
        fire({.slot = slot, .kind = FolderEvent::Kind::attributes, .name = {}, .cookie = 0});
    }
    // An event as the kernel would tell it (dropped when unwatched).
    void fire(const FolderEvent& event) {
        if (changed_.at(event.slot)) changed_.at(event.slot)(event);
    }

  private:
    std::array<Changed, kSlotCount> changed_;
};

// Records every alert handed to the listeners.
class RecordingAlertListener : public AlertListener {
  public:
    struct Alert {
        std::vector<std::string> folders;
        std::vector<std::string> lines;
        std::shared_ptr<const ChangeRecords> records;
    };
    std::vector<Alert> alerts;
    void alertRaised(const std::vector<std::string>& folders,
                     std::shared_ptr<const ChangeRecords> records) override {
        alerts.push_back({folders, firstReportLines(*records, records->count()), records});
    }
};

// Clocks that move only when told: the steady one and the wall clock.
class ManualClock : public Clock {
  public:
    std::int64_t now = 1'000'000;
    std::int64_t wall = 1'800'000'000'000;  // in 2027
    std::int64_t milliseconds() const override { return now; }
    std::int64_t wallMilliseconds() const override { return wall; }
};

// The user-interface thread's queue, run by the test's own thread: tasks
// posted from the engine's threads wait until the test runs them.
class TestUiQueue : public UiQueue {
  public:
    void post(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        posted_.notify_all();
    }

    // Runs posted tasks until `done` holds; false when it still does not after
    // a generous wait (a scan that never came back).
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds patience = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
                    return done();
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }
    // Runs whatever is posted within the given time.
    void runFor(std::chrono::milliseconds time) {
        runUntil([] { return false; }, time);
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
};

// Records the notifications that would have reached the desktop.
class RecordingNotifier : public DesktopNotifier {
  public:
    struct Alert {
        std::size_t changeCount;
        std::vector<std::string> firstLines;
    };
    struct Watch {
        int folderCount;
        std::vector<UnreadableFolder> unreadable;
    };
    std::vector<Alert> alerts;
    std::vector<Watch> watches;
    int dismissed = 0;
    FakeWindow* log = nullptr;

    void alertDismissed() override { ++dismissed; }

    void alertRaised(std::size_t changeCount, const std::vector<std::string>& firstLines) override {
        alerts.push_back({changeCount, firstLines});
        if (log) log->record("alertNotification");
    }
    void watchStarted(int folderCount, const std::vector<UnreadableFolder>& unreadable) override {
        watches.push_back({folderCount, unreadable});
        if (log) log->record("watchNotification");
    }
};

}  // namespace vestrel::testing
