/*
 * Takes the watcher through activation, ticks, alerts and reactivation over real files, and checks
 * what the window, timer, sound and notifications were told. A typical test fills folder slots in
 * window_.settings, calls activate() to take the baseline, alters files or makes the lister fail,
 * then ticks and reads window_.report. Tests with a hanging slot call the watcher directly,
 * because the fixture's activate() and tick() wait for the scan to end. Resetting watcher_ gives a
 * new case a fresh watcher over the same fakes, so the window and the lister have to be put back
 * as well.
 */
#include "engine/error.h"
#include "tests/engine/watcher_fixture.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vestrel::testing::ControlledLister;
using vestrel::testing::FakeWindow;
using vestrel::testing::ManualTimer;
using vestrel::testing::readFile;
using vestrel::testing::touch;
using vestrel::testing::WatcherCycle;

// The folder slots count from 0 in the window and from 1 in the file, so folders[0] is saved as
// Dir1. The saved interval of 60 seconds becomes a timer period of 60 * 1000 milliseconds. The old
// report line is there to show that activation empties the report.
TEST_F(WatcherCycle, ActivationSavesTakesBaselineStartsTimerShowsTrayAndHides) {
    touch(watched_ + "old.txt", 1'000'000'000);
    window_.settings.folders[0] = watched_;
    window_.report = {"stale line"};

    activate();

    EXPECT_EQ(
        readFile(settings_),
        "[Start]\nDir1=" + watched_ +
            "\nDir2=\nDir3=\nDir4=\nDir5=\n[Opts]\nWav=\nNsecs=        60\nAutoStart=0\nIgnore=\n");
    EXPECT_THAT(window_.report, IsEmpty());
    ASSERT_EQ(watcher().baseline().count(), 1u);
    EXPECT_EQ(watcher().baseline().path(0), watched_ + "old.txt");
    EXPECT_EQ(timer_.interval, 60'000);
    EXPECT_TRUE(timer_.enabled);
    EXPECT_TRUE(window_.trayActive);
    EXPECT_FALSE(window_.visible);
    ASSERT_EQ(notifier_.watches.size(), 1u);
    EXPECT_EQ(notifier_.watches[0].folderCount, 1);
    EXPECT_THAT(notifier_.watches[0].unreadable, IsEmpty());
}

// The names sort as added, deleted, modified, yet the report lists the deletion first, then the
// modification, then the addition. The order therefore goes by the kind of change, not by name.
TEST_F(WatcherCycle, OneTickReportsEveryChangeAndRaisesTheAlertInOrder) {
    touch(watched_ + "deleted.txt", 1'000'000'000);
    touch(watched_ + "modified.txt", 1'000'000'000);
    window_.settings.folders[4] = watched_;
    window_.settings.soundFile = (root_ / "missing.wav").string();
    activate();
    window_.calls.clear();

    fs::remove(watched_ + "deleted.txt");
    touch(watched_ + "modified.txt", 1'100'000'000);
    // Another time than the deleted file's, whose inode it may be given.
    touch(watched_ + "added.txt", 1'200'000'000);
    tick();

    EXPECT_THAT(window_.report, ElementsAre("Deleted " + watched_ + "deleted.txt",
                                            "Modified " + watched_ + "modified.txt",
                                            "Added " + watched_ + "added.txt"));
    EXPECT_TRUE(window_.stayOnTop);
    EXPECT_EQ(window_.activateCaption, "Reactivate");
    EXPECT_TRUE(window_.panelVisible);
    EXPECT_EQ(window_.alertedLines, 3u);
    EXPECT_THAT(window_.calls, ::testing::Contains("requestAttention"));
    ASSERT_EQ(notifier_.alerts.size(), 1u);
    EXPECT_EQ(notifier_.alerts[0].changeCount, 3u);
    EXPECT_EQ(notifier_.alerts[0].firstLines, window_.report);
    EXPECT_THAT(sound_->played, ElementsAre("<warning>"));
    EXPECT_TRUE(window_.visible);
    EXPECT_TRUE(window_.trayActive);
    EXPECT_FALSE(timer_.enabled);
}

// touch() truncates and rewrites the file, which moves its inode change time but leaves its size
// and modification time as they were. The comparison therefore cannot take the change time into
// account.
TEST_F(WatcherCycle, TickWithoutDifferenceChangesNothing) {
    touch(watched_ + "same.txt", 1'000'000'000);
    window_.settings.folders[0] = watched_;
    activate();
    window_.calls.clear();

    // Written again with the same content and time: not a change.
    touch(watched_ + "same.txt", 1'000'000'000);
    tick();

    EXPECT_THAT(window_.calls, IsEmpty());
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_THAT(notifier_.alerts, IsEmpty());
    EXPECT_TRUE(timer_.enabled);
    EXPECT_FALSE(window_.visible);
}

TEST_F(WatcherCycle, TheAlertNotificationCountsEveryLineAndCarriesOnlyTheFirstFew) {
    window_.settings.folders[1] = watched_;
    activate();
    // Three more than the notification carries, so the count and the listed lines must differ:
    // changeCount is kAlertLinesShown + 3, while firstLines holds kAlertLinesShown entries from
    // the front of the report.
    const int added = static_cast<int>(kAlertLinesShown) + 3;
    for (int i = 0; i < added; ++i)
        touch(watched_ + "file" + std::to_string(i) + ".txt", 1'000'000'000);

    tick();

    ASSERT_EQ(window_.report.size(), static_cast<std::size_t>(added));
    ASSERT_EQ(notifier_.alerts.size(), 1u);
    EXPECT_EQ(notifier_.alerts[0].changeCount, static_cast<std::size_t>(added));
    EXPECT_EQ(notifier_.alerts[0].firstLines,
              std::vector<std::string>(window_.report.begin(),
                                       window_.report.begin() + kAlertLinesShown));
}

TEST_F(WatcherCycle, ReactivateEmptiesTheReportAndTakesTheChangesIntoTheBaseline) {
    window_.settings.folders[0] = watched_;
    activate();
    touch(watched_ + "first.txt", 1'000'000'000);
    tick();
    ASSERT_THAT(window_.report, ElementsAre("Added " + watched_ + "first.txt"));

    activate();
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_FALSE(window_.visible);
    EXPECT_TRUE(window_.panelVisible);
    EXPECT_EQ(window_.activateCaption, "Reactivate");
    EXPECT_EQ(timer_.starts, 2);

    // Only this file is new: first.txt went into the baseline at the reactivation, or it would be
    // reported again.
    touch(watched_ + "second.txt", 1'000'000'000);
    tick();
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "second.txt"));
}

// Space, carriage return, line feed and backspace count as blank, alone or mixed. The refusal
// comes before the report is cleared and before the settings are saved, so the old line stays and
// no file appears.
TEST_F(WatcherCycle, BlankSlotsRefuseActivationWithTheMessageAndNothingElse) {
    for (std::string blank : {"", " ", "\r\n", "\b", " \b\r\n  "}) {
        SCOPED_TRACE(::testing::PrintToString(blank));
        window_ = FakeWindow{};
        window_.settings.folders.fill(blank);
        window_.report = {"kept"};
        watcher().activate();
        EXPECT_THAT(window_.messages,
                    ElementsAre("You didn't select any directories.  Vestrel will not be "
                                "activated."));
        EXPECT_THAT(window_.report, ElementsAre("kept"));
        EXPECT_THAT(window_.calls, IsEmpty());
        EXPECT_THAT(notifier_.watches, IsEmpty());
        EXPECT_FALSE(timer_.enabled);
        EXPECT_FALSE(fs::exists(settings_));
    }
}

TEST_F(WatcherCycle, ATabOrALaterSlotCountsAsFilled) {
    EXPECT_FALSE(isBlankChar('\t'));
    EXPECT_FALSE(isBlank("\xC2\xA0"));  // non-breaking space
    // Four slots are blank and the tab fills the fifth, so folderCount is 1. No directory of that
    // name exists, so the baseline is empty, but the timer runs all the same.
    window_.settings.folders = {"", " ", "\r", "\b", "\t"};
    activate();
    EXPECT_THAT(window_.messages, IsEmpty());
    EXPECT_TRUE(timer_.enabled);
    EXPECT_EQ(watcher().baseline().count(), 0u);
    ASSERT_EQ(notifier_.watches.size(), 1u);
    EXPECT_EQ(notifier_.watches[0].folderCount, 1);

    window_.settings.folders = {watched_, "", watched_ + "a/", " ", watched_ + "b/"};
    activate();
    ASSERT_EQ(notifier_.watches.size(), 2u);
    EXPECT_EQ(notifier_.watches[1].folderCount, 3);
}

TEST_F(WatcherCycle, IntervalSetsThePeriodOrIsRefusedBeforeAnythingChanges) {
    struct Case {
        std::string shown;
        int period;  // 0: refused
        std::string error;
    };
    // The lower bound is 5, since 4 is refused; the upper one is at least 600 and below 1000. An
    // empty field counts as out of range, while text with a stray letter is not valid for the
    // field. Either way activation stops.
    const Case cases[] = {
        {"         5", 5'000, ""},
        {"       600", 600'000, ""},
        {"         4", 0, "Value is not within required range"},
        {"      1000", 0, "Value is not within required range"},
        {"        -5", 0, "Value is not within required range"},
        {"", 0, "Value is not within required range"},
        {"      6x0 ", 0, "Value is not valid for this field type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        window_ = FakeWindow{};
        timer_ = ManualTimer{};
        // Removes the file saved by an accepted case; otherwise the check that a refusal saves
        // nothing would find it.
        fs::remove(settings_);
        window_.settings.folders[0] = watched_;
        window_.settings.interval = c.shown;
        window_.report = {"kept"};
        activate();
        if (c.period) {
            EXPECT_EQ(timer_.interval, c.period);
            EXPECT_TRUE(timer_.enabled);
            continue;
        }
        EXPECT_THAT(window_.intervalErrors, ElementsAre(c.error));
        EXPECT_THAT(window_.report, ElementsAre("kept"));
        EXPECT_FALSE(timer_.enabled);
        EXPECT_TRUE(window_.visible);
        EXPECT_FALSE(fs::exists(settings_));
    }
}

TEST_F(WatcherCycle, AFailedSaveEndsActivationAfterClearingTheReport) {
    // Set before the first watcher() call, since the Watcher is given its settings path when it is
    // built. The parent directory is missing, so the save fails.
    settings_ = root_ / "no such dir" / "vestrel.INI";
    window_.settings.folders[0] = watched_;
    window_.report = {"old"};
    activate();
    const std::string unable = "Unable to write to " + settings_.string();
    EXPECT_THAT(window_.errors, ElementsAre(unable));
    // The report is emptied before the save is tried, unlike with a refused interval, which leaves
    // it alone.
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_FALSE(timer_.enabled);
    EXPECT_FALSE(window_.trayActive);
    EXPECT_TRUE(window_.visible);
    EXPECT_FALSE(watcher().isActivating());

    std::optional<std::string> closed;
    watcher().close([&](const std::string& error) { closed = error; });
    ASSERT_TRUE(ui_.runUntil([&] { return closed.has_value(); }));
    EXPECT_EQ(*closed, unable);
}

TEST_F(WatcherCycle, ARefusedLineDuringActivationLeavesTheWatchUnstarted) {
    window_.settings.folders[0] = watched_;
    lister_->refuse(watched_);
    activate();
    EXPECT_THAT(window_.errors, ElementsAre("Unable to insert a line"));
    // The save comes before the baseline scan, so the file exists although the watch never
    // started.
    EXPECT_TRUE(fs::exists(settings_));
    EXPECT_FALSE(timer_.enabled);
    EXPECT_FALSE(window_.trayActive);
    EXPECT_TRUE(window_.visible);
}

TEST_F(WatcherCycle, AFailingTickStopsTheWatchAndShowsTheWindowOnce) {
    window_.settings.folders[0] = watched_;
    activate();
    window_.setStayOnTop(true);  // as left by an earlier alert
    window_.calls.clear();

    lister_->refuse(watched_);
    tick();
    EXPECT_THAT(window_.errors, ElementsAre("Unable to insert a line"));
    watcher().tick();  // the watch has stopped: a stray tick scans nothing
    // One open for the activation and one for the failing tick; the stray tick adds none.
    EXPECT_EQ(lister_->opens(watched_), 2);
    EXPECT_FALSE(timer_.enabled);
    EXPECT_FALSE(window_.stayOnTop);
    EXPECT_TRUE(window_.visible);
    EXPECT_TRUE(window_.trayActive);
    // A failed scan goes back to Activate with the panel hidden, whereas an alert leaves
    // Reactivate with the panel shown. The tray icon stays in both.
    EXPECT_EQ(window_.activateCaption, "Activate");
    EXPECT_FALSE(window_.panelVisible);
}

TEST_F(WatcherCycle, ADirectoryThatStopsAnsweringIsReportedOnceAsUnreachable) {
    touch(watched_ + "a.txt", 1'000'000'000);
    touch(watched_ + "b.txt", 1'000'000'000);
    // Each failure must give one line for the directory instead of deletions for a.txt and b.txt.
    // That holds even when reading breaks off midway or only b.txt cannot be examined: an
    // incomplete listing is not compared file by file.
    const struct {
        const char* name;
        std::function<void(ControlledLister&, const std::string&)> fail;
        std::string reason;
    } cases[] = {
        {"listing refused", [](auto& l, auto& d) { l.failOpen(d, "Permission denied"); },
         "Permission denied"},
        {"listing fails", [](auto& l, auto& d) { l.failOpen(d, "Input/output error"); },
         "Input/output error"},
        {"reading stops midway", [](auto& l, auto& d) { l.failReading(d, 1, "Stale file handle"); },
         "Stale file handle"},
        {"one entry cannot be examined",
         [](auto& l, auto& d) { l.failEntry(d, "b.txt", "Transport endpoint is not connected"); },
         "Transport endpoint is not connected"},
        {"server down", [](auto& l, auto& d) { l.failOpen(d, "Host is down"); }, "Host is down"},
        {"timed out", [](auto& l, auto& d) { l.failOpen(d, "Connection timed out"); },
         "Connection timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watcher_.reset();
        window_ = FakeWindow{};
        lister_->heal();
        window_.settings.folders[0] = watched_;
        activate();
        c.fail(*lister_, watched_);
        tick();
        EXPECT_THAT(window_.report, ElementsAre("Unreachable " + watched_ + " (" + c.reason + ")"));
        EXPECT_TRUE(window_.visible);
        EXPECT_TRUE(window_.panelVisible);
    }
}

TEST_F(WatcherCycle, AVanishedDirectoryOrEntryIsStillReportedAsDeleted) {
    touch(watched_ + "a.txt", 1'000'000'000);
    touch(watched_ + "b.txt", 1'000'000'000);
    window_.settings.folders[0] = watched_;
    activate();
    // An entry that is gone when examined counts as deleted, in contrast to one that cannot be
    // examined for another reason, which makes the whole directory unreachable.
    lister_->vanish(watched_, "a.txt");  // gone between listing and examining
    tick();
    EXPECT_THAT(window_.report, ElementsAre("Deleted " + watched_ + "a.txt"));

    watcher_.reset();
    window_ = FakeWindow{};
    window_.settings.folders[0] = watched_;
    lister_->heal();
    activate();
    // With the directory itself gone, its files are reported as deleted one by one rather than the
    // directory as unreachable.
    fs::rename(watched_, root_ / "moved");
    tick();
    EXPECT_THAT(window_.report,
                ElementsAre("Deleted " + watched_ + "a.txt", "Deleted " + watched_ + "b.txt"));
}

TEST_F(WatcherCycle, ASlotUnreadableAtActivationContributesNothingUntilItCanBeRead) {
    const std::string other = newDirectory("other");
    window_.settings.folders = {watched_, other, "", "", ""};
    // The slot fails at activation and again on the first tick. As no earlier state of it is
    // known, neither a deletion nor an Unreachable line results, and the watch keeps running.
    lister_->failOpen(other, "Input/output error");
    activate();
    tick();
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_TRUE(timer_.enabled);

    touch(other + "new.txt", 1'000'000'000);
    lister_->heal();
    tick();
    EXPECT_THAT(window_.report, ElementsAre("Added " + other + "new.txt"));
}

TEST_F(WatcherCycle, TheWatchsNotificationNamesTheSlotsThatCannotBeReadAndWhy) {
    const std::string missing = (root_ / "mistyped").string() + "/";
    const std::string down = newDirectory("share");
    // Three slots are filled; the blank third one is not counted. The two unreadable ones are
    // listed in slot order, each with its own reason.
    window_.settings.folders = {watched_, missing, " ", down, ""};
    lister_->failOpen(down, "Host is down");
    activate();
    ASSERT_EQ(notifier_.watches.size(), 1u);
    EXPECT_EQ(notifier_.watches[0].folderCount, 3);
    const auto& unreadable = notifier_.watches[0].unreadable;
    ASSERT_EQ(unreadable.size(), 2u);
    EXPECT_EQ(unreadable[0].directory, missing);
    EXPECT_EQ(unreadable[0].reason, "No such file or directory");
    EXPECT_EQ(unreadable[1].directory, down);
    EXPECT_EQ(unreadable[1].reason, "Host is down");
    EXPECT_TRUE(timer_.enabled);  // the watch goes on all the same
}

TEST_F(WatcherCycle, AChangeIsReportedWhileAnotherSlotHangs) {
    const std::string hanging = newDirectory("hanging");
    touch(hanging + "kept.txt", 1'000'000'000);
    window_.settings.folders = {watched_, hanging, "", "", ""};
    activate();

    lister_->hang(hanging);
    touch(watched_ + "new.txt", 1'000'000'000);
    watcher().tick();
    // Waits until the scan really is blocked in the lister before the clock is moved; otherwise
    // the silence could be counted while the hanging scan had not yet begun.
    ASSERT_TRUE(ui_.runUntil([&] { return lister_->blocked() == 1; }));
    // From this point the slots that have answered are judged without the silent one, so the alert
    // comes while the hanging scan is still out.
    silence(Watcher::kStragglerMilliseconds);
    ASSERT_TRUE(ui_.runUntil([&] { return window_.visible; }));
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "new.txt"));
    EXPECT_EQ(lister_->blocked(), 1);
}

TEST_F(WatcherCycle, ASlotSilentFor30SecondsIsUnreachableAndNeverScannedTwice) {
    const std::string hanging = newDirectory("hanging");
    touch(hanging + "kept.txt", 1'000'000'000);
    touch(watched_ + "seen.txt", 1'000'000'000);
    window_.settings.folders = {watched_, hanging, "", "", ""};
    activate();

    lister_->hang(hanging);
    watcher().tick();
    ASSERT_TRUE(ui_.runUntil([&] { return lister_->blocked() == 1; }));
    // Long enough to stop waiting for the straggler, but not long enough to call it unreachable;
    // the other slot has no change, so nothing is reported yet.
    silence(Watcher::kStragglerMilliseconds);
    ui_.runFor(std::chrono::milliseconds(200));
    watcher().tick();  // the hanging slot's scan is still out: no second one
    ui_.runFor(std::chrono::milliseconds(200));
    EXPECT_THAT(window_.report, IsEmpty());
    silence(Watcher::kNoAnswerMilliseconds);
    ASSERT_TRUE(ui_.runUntil([&] { return window_.visible; }));
    EXPECT_THAT(window_.report, ElementsAre("Unreachable " + hanging + " (no answer for 30 s)"));
    EXPECT_EQ(lister_->opens(hanging), 2);  // activation and the first tick

    // Reactivation waits for the same scan rather than starting another; once
    // it too has been silent for 30 s, the slot is taken as the alert left it,
    // so that it compares as usual once it answers again.
    watcher().activate();
    ui_.runFor(std::chrono::milliseconds(200));
    silence(Watcher::kNoAnswerMilliseconds);
    settle();
    EXPECT_EQ(lister_->opens(hanging), 2);
    EXPECT_TRUE(timer_.enabled);
    ASSERT_EQ(watcher().baseline().count(), 2u);
    EXPECT_EQ(watcher().baseline().path(0), hanging + "kept.txt");

    // kept.txt is the same as in the state taken over, so the released slot compares as unchanged.
    // Had the slot been taken as empty, the file would now show up as added.
    lister_->release(hanging);
    tick();
    EXPECT_TRUE(watcher().isWatching()) << "back as it was: nothing to report";
}

TEST_F(WatcherCycle, ABaselineThatTakesAWhileShowsHowFarItHasGot) {
    const std::string hanging = newDirectory("hanging");
    touch(watched_ + "a.txt", 1'000'000'000);
    window_.settings.folders = {watched_, "", hanging, "", ""};
    lister_->hang(hanging);
    watcher().activate();
    ui_.runFor(std::chrono::milliseconds(200));
    // Once the snapshot has taken this long, progress is shown. Slots are numbered from 1 and the
    // blank one is left out: slot 1 is done with one entry, slot 3 has read none.
    silence(Watcher::kProgressDelayMilliseconds);
    ASSERT_FALSE(window_.progress.empty());
    EXPECT_EQ(window_.progress.back(),
              "Taking the snapshot, entries read so far: 1: 1 (done), 3: 0");
    EXPECT_TRUE(window_.visible);

    lister_->release(hanging);
    settle();
    EXPECT_EQ(window_.progress.back(), "");
    EXPECT_FALSE(window_.visible);
}

TEST_F(WatcherCycle, AnEditThatKeepsTheStampIsStillAModification) {
    const std::string path = watched_ + "file.txt";
    touch(path, 1'000'000'000);
    window_.settings.folders[0] = watched_;
    activate();
    // The file grows from 1 byte to 5, and the time is set back only after the temporary stream
    // has been closed. The size alone must therefore reveal the edit.
    std::ofstream(path, std::ios::app) << "more";  // longer, then its old time restored
    timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
    tick();
    EXPECT_THAT(window_.report, ElementsAre("Modified " + path));

    // Takes the longer file into the baseline, so that the next difference is the time alone: 500
    // nanoseconds within the same second, with the size unchanged.
    activate();
    timespec later[2] = {{1'000'000'000, 500}, {1'000'000'000, 500}};  // same two-second step
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), later, 0));
    tick();
    EXPECT_THAT(window_.report, ElementsAre("Modified " + path));
}

TEST_F(WatcherCycle, ReactivateReportsAtOnceWhatChangedWhileTheAlertWasShown) {
    window_.settings.folders[0] = watched_;
    activate();
    touch(watched_ + "first.txt", 1'000'000'000);
    tick();
    ASSERT_THAT(window_.report, ElementsAre("Added " + watched_ + "first.txt"));

    touch(watched_ + "during.txt", 1'000'000'000);
    fs::remove(watched_ + "first.txt");
    // Compares with the state the alert left, which contains first.txt but not during.txt. The
    // differences raise a second alert at once, and the timer stays off.
    activate();
    EXPECT_THAT(window_.report, ElementsAre("Deleted " + watched_ + "first.txt",
                                            "Added " + watched_ + "during.txt"));
    EXPECT_TRUE(window_.visible);
    EXPECT_TRUE(window_.stayOnTop);
    EXPECT_FALSE(timer_.enabled);
    EXPECT_EQ(sound_->played.size(), 2u);

    // The next reactivation finds nothing new and watches again.
    activate();
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_FALSE(window_.visible);
    EXPECT_TRUE(timer_.enabled);
}

TEST_F(WatcherCycle, FormCreateLoadsTheSettingsAndReportsABadInterval) {
    std::ofstream(settings_) << "[Start]\nDir1=/a/\n[Opts]\nWav=/s.wav\nNsecs=abc\nAutoStart=1\n";
    // Emptied so that the 60 checked below can only come from start(), not from the fake's own
    // default.
    window_.settings.interval = "";
    try {
        watcher().start();
        FAIL() << "a bad interval should be reported";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Value is not valid for this field type");
    }
    EXPECT_EQ(window_.settingsShown, 1) << "shown before the error";
    EXPECT_EQ(window_.settings.folders[0], "/a/");
    EXPECT_EQ(window_.settings.soundFile, "/s.wav");
    EXPECT_EQ(window_.settings.interval, "        60");
    // AutoStart=1 is not taken over once the interval has failed, whereas the folder and the sound
    // file are.
    EXPECT_FALSE(window_.settings.startAtLogin);
}

TEST_F(WatcherCycle, WatchesFromActivationToTheAlertOrAFailedScan) {
    window_.settings.folders[0] = watched_;
    EXPECT_FALSE(watcher().isWatching()) << "setting up";
    // Called directly to see the state between the start and the end of the baseline scan;
    // isWatching() is true only after settle() has taken in the result.
    watcher().activate();
    EXPECT_FALSE(watcher().isWatching()) << "taking the baseline, window still shown";
    settle();
    EXPECT_TRUE(watcher().isWatching()) << "activated";
    tick();
    EXPECT_TRUE(watcher().isWatching()) << "after a tick without change";

    touch(watched_ + "added.txt", 1'000'000'000);
    tick();
    EXPECT_FALSE(watcher().isWatching()) << "alerted";

    activate();
    EXPECT_TRUE(watcher().isWatching()) << "reactivated";
    lister_->refuse(watched_);
    tick();
    EXPECT_FALSE(watcher().isWatching()) << "after a failed scan";
}

}  // namespace
}  // namespace vestrel
