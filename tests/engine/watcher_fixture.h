/*
 * Lets a test run the real Watcher against files in a temporary directory while the test decides
 * when timers fire and time passes. A test fills window_.settings, changes files, then calls
 * activate() or tick(); both start the work and then drain ui_ through settle() until the watcher
 * is no longer busy. Where a scan has to stay unfinished, a test calls the Watcher directly and
 * moves clock_ with silence() instead. The watcher is built on the first use of watcher(), so
 * settings_ must have its final value before that.
 */
#pragma once

// The watcher over real temporary directories, with fakes for the window,
// the timers, the sound and the desktop; the test's thread is the UI thread.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "engine/watcher.h"
#include "platform/thread_work_port.h"
#include "tests/support/controlled_lister.h"
#include "tests/support/fakes.h"
#include "tests/support/file_test_support.h"

namespace vestrel::testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the file, or truncates an existing one, so that it holds the single byte 'x'. The
// temporary stream is closed at the end of its statement; a write still buffered when utimensat
// runs would later replace the chosen time. A failed ASSERT here leaves only this helper, not the
// calling test.
inline void touch(const fs::path& path, std::time_t mtime) {
    std::ofstream(path).put('x');
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

class WatcherCycle : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "watched");
        // The trailing slash lets tests append a file name directly, and report lines are expected
        // with the same spelling.
        watched_ = (root_ / "watched").string() + "/";
        settings_ = root_ / "vestrel.INI";
        timer_.log = &window_;
        sound_->log = &window_;
        notifier_.log = &window_;
    }

    // Resetting watcher_ makes the next call build a fresh Watcher over the same fakes, with the
    // current settings path.
    Watcher& watcher() {
        if (!watcher_)
            watcher_ = std::make_unique<Watcher>(WatcherPorts{.window = window_,
                                                              .intervalTimer = timer_,
                                                              .checkTimer = checkTimer_,
                                                              .dueTimer = dueTimer_,
                                                              .ui = ui_,
                                                              .clock = clock_,
                                                              .background = background_,
                                                              .settingsWorker = settingsWorker_,
                                                              .soundWorker = soundWorker_,
                                                              .work = work_,
                                                              .sound = sound_,
                                                              .lister = lister_,
                                                              .fileSystem = fileSystem_,
                                                              .notifier = notifier_,
                                                              .alertListener = listeners_,
                                                              .folderEvents = events_},
                                                 settings_.string());
        return *watcher_;
    }

    // Runs what the engine's threads hand back until nothing is awaited.
    void settle() {
        ASSERT_TRUE(ui_.runUntil([this] { return !watcher().isBusy(); })) << "a scan never ended";
    }
    void activate() {
        watcher().activate();
        settle();
    }
    void tick() {
        watcher().tick();
        settle();
    }
    // Runs what has been handed back to the UI thread so far.
    void runPending() { ui_.runFor(std::chrono::milliseconds(0)); }
    // A file-system event for the slot, taken up on the UI thread.
    void event(int slot) {
        events_.fire(slot);
        runPending();
    }
    // The due timer fires once its time has come; the wall clock runs with it.
    void runDue() {
        ASSERT_TRUE(dueTimer_.enabled) << "nothing is due";
        // Both clocks move before runDueScans(), so the scan finds its due time already reached.
        clock_.now += dueTimer_.interval;
        clock_.wall += dueTimer_.interval;
        watcher().runDueScans();
    }
    // Time passes with no answer from a scan; the check timer looks.
    void silence(std::int64_t milliseconds) {
        // The wall clock stays where it is, and nothing is drained from ui_ here, so the caller
        // must still run the queue to see what is handed back.
        clock_.now += milliseconds;
        watcher().checkScans();
    }
    std::string newDirectory(const std::string& name) {
        fs::create_directories(root_ / name);
        return (root_ / name).string() + "/";
    }

    vestrel::testing::TemporaryDirectory temporary_;
    // Initialised from temporary_, so it has to be declared after it.
    fs::path root_{temporary_.path()};
    std::string watched_;
    fs::path settings_;
    FakeWindow window_;
    ManualTimer timer_;
    ManualTimer checkTimer_;
    ManualTimer dueTimer_;
    SteppedExecutor background_;
    SteppedExecutor settingsWorker_;
    RecordingAlertListener listeners_;
    FakeFolderEvents events_;
    std::shared_ptr<RecordingSound> sound_ = std::make_shared<RecordingSound>();
    InlineExecutor soundWorker_;
    std::shared_ptr<ThreadWorkPort> work_ = std::make_shared<ThreadWorkPort>();
    RecordingNotifier notifier_;
    std::shared_ptr<ControlledLister> lister_ = std::make_shared<ControlledLister>();
    std::shared_ptr<PosixFileSystem> fileSystem_ = std::make_shared<PosixFileSystem>();
    ManualClock clock_;
    TestUiQueue ui_;
    // Declared last and therefore destroyed first, while the fakes it was given still exist.
    std::unique_ptr<Watcher> watcher_;
};

}  // namespace vestrel::testing
