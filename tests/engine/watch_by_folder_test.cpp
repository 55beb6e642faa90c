// Each folder on its own: the watch's own values, scans asked for by
// file-system events, the file system a folder lies on, the pause.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/report_line_kind.h"
#include "tests/engine/watcher_fixture.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vestrel::testing::touch;
using vestrel::testing::WatcherCycle;

// kNames is indexed by the position of the phase among the alternatives of WatchPhase, so the two
// must keep the same order and length.
std::string phaseName(const WatchPhase& phase) {
    constexpr const char* kNames[] = {"idle", "saving", "baseline", "watching", "alerted"};
    return kNames[phase.index()];
}

TEST_F(WatcherCycle, AnEditOfASlotWhileWatchingChangesNothingUntilActivate) {
    touch(watched_ + "kept.txt", 1'000'000'000);
    const std::string other = newDirectory("other");
    touch(other + "elsewhere.txt", 1'000'000'000);
    window_.settings.folders[0] = watched_;
    activate();

    // Writes straight into the window's settings. A running watch goes by the values it took at
    // activation, so neither the folder nor the sound may change with this.
    window_.settings.folders[0] = other;  // typed into a restored window, Activate not pressed
    window_.settings.soundFile = "/typed/later.wav";
    tick();
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_TRUE(watcher().isWatching());
    // Not merely unreported: the newly typed folder has not been opened at all.
    EXPECT_EQ(lister_->opens(other), 0);

    touch(watched_ + "new.txt", 1'000'000'000);
    tick();
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "new.txt"));
    EXPECT_THAT(sound_->played, ElementsAre("<warning>")) << "the watch's sound, not the field's";

    activate();  // now the edit counts
    // The file in the other folder was there before this activation, so it belongs to the baseline
    // and is no addition.
    EXPECT_EQ(watcher().baseline().path(0), other + "elsewhere.txt");
}

TEST_F(WatcherCycle, ThePhasesFollowTheCycleStepByStep) {
    // Both workers now keep their tasks until step() is called, so that the phases between two
    // tasks can be seen at all.
    background_.holding = settingsWorker_.holding = true;
    window_.settings.folders[0] = watched_;
    // A finished scan leads to a task for the background worker, so a waiting task there shows
    // that the scan is back.
    const auto scansBack = [this] {
        ASSERT_TRUE(ui_.runUntil([this] { return !background_.tasks.empty(); }));
    };
    // The baseline is put together; the old snapshots are let go after it.
    const auto putTogether = [this] {
        // step() runs one held task, and runPending() then delivers its outcome to the watcher,
        // which changes the phase.
        background_.step(), runPending();
        while (background_.step()) continue;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* phase;
    };
    // The steps build on each other: each starts in the phase the one before it left, so their
    // order cannot be changed freely.
    const std::vector<Step> steps = {
        {"before anything", [] {}, "idle"},
        {"Activate", [&] { watcher().activate(); }, "saving"},
        {"Activate again while saving", [&] { watcher().activate(); }, "saving"},
        {"settings written", [&] { settingsWorker_.step(), runPending(); }, "baseline"},
        {"the scan is back", scansBack, "baseline"},
        {"baseline put together", putTogether, "watching"},
        {"an interval without change",
         [&] {
             watcher().tick();
             scansBack();
             background_.step(), runPending();
         },
         "watching"},
        {"an interval with a change",
         [&] {
             // The file is missing from the baseline just put together, so this comparison finds
             // one addition and ends in "alerted" instead of "watching".
             touch(watched_ + "new.txt", 1'000'000'000);
             watcher().tick();
             scansBack();
             background_.step(), runPending();
         },
         "alerted"},
        {"Reactivate", [&] { watcher().activate(); }, "saving"},
        {"settings written", [&] { settingsWorker_.step(), runPending(); }, "baseline"},
        {"the scan is back", scansBack, "baseline"},
        {"baseline put together", putTogether, "watching"},
        {"a scan that fails",
         [&] {
             lister_->refuse(watched_);
             watcher().tick();
             // Here the watch ends without a step of the background worker: with its one folder
             // refused it goes to "idle", not to "alerted".
             ASSERT_TRUE(ui_.runUntil([this] { return !watcher().isWatching(); }));
         },
         "idle"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(phaseName(watcher().phase()), step.phase);
    }
}

// Events

class FolderEventsCycle : public WatcherCycle {
  protected:
    // Two folders in slots 0 and 1, each opened once by the activation. The counts of opens in the
    // tests below therefore start at 1, and the first scan after it makes 2.
    void SetUp() override {
        WatcherCycle::SetUp();
        other_ = newDirectory("other");
        window_.settings.folders[0] = watched_;
        window_.settings.folders[1] = other_;
        activate();
    }
    std::string other_;
};

TEST_F(FolderEventsCycle, AnEventScansOnlyItsSlotOnceTheBurstHasSettled) {
    EXPECT_EQ(events_.watched[0], watched_);
    EXPECT_EQ(events_.watched[1], other_);
    touch(watched_ + "a.txt", 1'000'000'000);
    // Five events in a row leave one timer running for the settling time, and one scan when it is
    // up.
    for (int i = 0; i < 5; ++i) event(0);
    EXPECT_EQ(dueTimer_.interval, Watcher::kSettleMilliseconds);
    runDue();
    settle();
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "a.txt"));
    EXPECT_EQ(lister_->opens(watched_), 2) << "activation, then one scan for the burst";
    // The other slot had no event, so its count stays at the single open of the activation.
    EXPECT_EQ(lister_->opens(other_), 1);
}

TEST_F(FolderEventsCycle, AnEventsReportIsTheIntervalsReport) {
    touch(watched_ + "deleted.txt", 1'000'000'000);
    touch(watched_ + "modified.txt", 1'000'000'000);
    // Activating again takes the two files just written into the baseline; otherwise they would
    // count as additions below.
    activate();
    fs::remove(watched_ + "deleted.txt");
    touch(watched_ + "modified.txt", 1'100'000'000);
    // Another time than the deleted file's, whose inode it may be given.
    touch(watched_ + "added.txt", 1'200'000'000);
    event(0);
    runDue();
    settle();
    EXPECT_THAT(window_.report, ElementsAre("Deleted " + watched_ + "deleted.txt",
                                            "Modified " + watched_ + "modified.txt",
                                            "Added " + watched_ + "added.txt"));
    EXPECT_TRUE(window_.panelVisible);
    EXPECT_THAT(sound_->played, ElementsAre("<warning>"));
    ASSERT_EQ(notifier_.alerts.size(), 1u);
    // One alert for the whole comparison, with the number of changes in it, rather than one alert
    // for each change.
    EXPECT_EQ(notifier_.alerts[0].changeCount, 3u);
}

TEST_F(FolderEventsCycle, AFruitlessEventScanMakesTheNextWaitTwiceAsLongAsItRan) {
    // The scan is held in the lister so that the clock can be moved by hand while it runs, which
    // gives it an exact duration.
    lister_->hang(watched_);
    event(0);
    runDue();
    clock_.now += 400;  // the scan takes 400 ms
    lister_->release(watched_);
    settle();
    EXPECT_THAT(window_.report, IsEmpty());

    event(0);
    EXPECT_EQ(dueTimer_.interval, 800) << "twice the fruitless scan's 400 ms";
    clock_.now += 100;
    watcher().runDueScans();  // the settling time alone is not enough
    // Still 2, the activation and the fruitless scan: after 100 of the 800 ms a call to
    // runDueScans must start nothing.
    EXPECT_EQ(lister_->opens(watched_), 2);
    runDue();
    settle();
    EXPECT_EQ(lister_->opens(watched_), 3);
}

TEST_F(FolderEventsCycle, NoSecondScanWhileOneIsOutButOneAfterIt) {
    lister_->hang(watched_);
    event(0);
    runDue();
    // Waits until the scan has really reached the lister, so that the next event surely comes
    // while it is out.
    ASSERT_TRUE(ui_.runUntil([this] { return lister_->blocked() == 1; }));
    event(0);
    EXPECT_FALSE(dueTimer_.enabled) << "nothing is due while the scan is out";
    watcher().tick();
    // The regular interval does not open the folder a second time either, as long as the first
    // scan has not returned.
    EXPECT_EQ(lister_->opens(watched_), 2);

    lister_->release(watched_);
    settle();
    // The event came while the scan was out, so the scan may have missed its
    // change: one more scan.
    ASSERT_TRUE(dueTimer_.enabled);
    runDue();
    settle();
    EXPECT_EQ(lister_->opens(watched_), 3);
}

TEST_F(FolderEventsCycle, EventsAreDroppedWhileTheAlertShowsAndWatchesComeBackWithReactivate) {
    touch(watched_ + "a.txt", 1'000'000'000);
    tick();
    ASSERT_FALSE(watcher().isWatching());
    EXPECT_THAT(events_.watched, ::testing::Each(""));
    // Calls the watcher directly, as an event already on its way would, although the alert has
    // given up the watches on all slots.
    watcher().folderChanged(0);
    EXPECT_FALSE(dueTimer_.enabled);
    // The activation and the scan that led to the alert; the dropped event has added none.
    EXPECT_EQ(lister_->opens(watched_), 2);

    activate();
    EXPECT_EQ(events_.watched[0], watched_);
}

TEST_F(FolderEventsCycle, ASlotIsScannedOnRequestWhileAnotherIsStuck) {
    lister_->hang(other_);
    watcher().tick();  // the other slot's scan hangs
    ASSERT_TRUE(ui_.runUntil([this] { return lister_->blocked() == 1; }));
    // Once a scan has been out for this long, checkScans lets the watcher go on without it, and
    // the other slot can be scanned by itself.
    clock_.now += Watcher::kStragglerMilliseconds;
    watcher().checkScans();
    runPending();

    touch(watched_ + "a.txt", 1'000'000'000);
    event(0);
    runDue();
    // Waits for the report itself, since the scan of the other slot is still out and does not end
    // before it is released.
    ASSERT_TRUE(ui_.runUntil([this] { return !window_.report.empty(); }));
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "a.txt"));
    EXPECT_EQ(lister_->opens(other_), 2) << "the stuck slot is never opened again";
    // Lets the blocked scan return, so that none is still held in the lister when the test ends.
    lister_->release(other_);
}

// The file system a folder lies on

TEST_F(WatcherCycle, AFolderFoundOnAnotherFileSystemIsUnreachableNotEmptied) {
    touch(watched_ + "a.txt", 1'000'000'000);
    touch(watched_ + "b.txt", 1'000'000'000);
    const FileSystemIdentity share{7, 42};
    struct Case {
        const char* what;
        // The file system found at the tick, after the baseline was taken on the share. The flag
        // after it tells whether the two files are gone by then.
        FileSystemIdentity now;
        bool empty;
        std::vector<std::string> report;
    };
    const std::string unmounted = unreachableLine(watched_, "no longer mounted");
    // Without a look at the file system, the first case would read as two deletions and the
    // second, whose files are all in place, as no change. In the third the identity is still {7,
    // 42}, so the deletions are real and are reported as such.
    const std::vector<Case> cases = {
        {"the share unmounted, its empty mountpoint showing", {3, 0}, true, {unmounted}},
        {"another share mounted there", {7, 43}, false, {unmounted}},
        {"the same share, emptied",
         share,
         true,
         {"Deleted " + watched_ + "a.txt", "Deleted " + watched_ + "b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case puts the share and both files back and activates afresh, since the case before
        // may have removed them and has ended in an alert.
        lister_->mount(watched_, share);
        touch(watched_ + "a.txt", 1'000'000'000);
        touch(watched_ + "b.txt", 1'000'000'000);
        window_.settings.folders[0] = watched_;
        activate();
        ASSERT_TRUE(watcher().isWatching());
        // This has to follow the activation, so that the baseline is tied to the share and the
        // tick meets something else.
        lister_->mount(watched_, c.now);
        if (c.empty) fs::remove(watched_ + "a.txt"), fs::remove(watched_ + "b.txt");
        window_.report.clear();
        tick();
        EXPECT_EQ(window_.report, c.report);
    }
}

TEST_F(WatcherCycle, WhenTheShareIsBackTheFolderComparesAsUsual) {
    touch(watched_ + "a.txt", 1'000'000'000);
    lister_->mount(watched_, {7, 42});
    window_.settings.folders[0] = watched_;
    activate();
    lister_->mount(watched_, {3, 0});
    tick();
    ASSERT_THAT(window_.report, ElementsAre(unreachableLine(watched_, "no longer mounted")));

    activate();  // still unmounted: taken as the alert left it
    // A folder that is still away does not stop the others from being watched again, and is not
    // reported a second time.
    EXPECT_TRUE(watcher().isWatching());
    EXPECT_THAT(window_.report, IsEmpty());
    lister_->mount(watched_, {7, 42});
    tick();
    // Neither an addition nor another unreachable line: activating while the share was away has
    // not replaced what was known of it by the state of the bare mountpoint.
    EXPECT_THAT(window_.report, IsEmpty()) << "the share is back as it was";
    fs::remove(watched_ + "a.txt");
    tick();
    // The deletion can be reported because a.txt is still known from the first activation.
    EXPECT_THAT(window_.report, ElementsAre("Deleted " + watched_ + "a.txt"));
}

// Pause

TEST_F(WatcherCycle, NothingIsScannedWhilePausedAndResumeReportsAtOnce) {
    window_.settings.folders[0] = watched_;
    activate();
    watcher().pause(3'600'000);
    EXPECT_TRUE(watcher().isPaused());
    EXPECT_EQ(window_.pause, clock_.wall + 3'600'000);
    touch(watched_ + "during.txt", 1'000'000'000);
    tick();
    // The one open is that of the activation, so the tick during the pause did not even look at
    // the folder.
    EXPECT_EQ(lister_->opens(watched_), 1);

    // Resuming starts a scan by itself; no tick is needed for the change made during the pause to
    // be reported.
    watcher().resume();
    settle();
    EXPECT_EQ(window_.pause, std::nullopt);
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "during.txt"));
}

TEST_F(WatcherCycle, APauseEndsByItselfWhenItsTimeIsUp) {
    window_.settings.folders[0] = watched_;
    activate();
    watcher().pause(60'000);
    // The pause uses the same timer as the settling of events. One minute is also the longest it
    // waits at a time, so here a single wake ends the pause.
    EXPECT_EQ(dueTimer_.interval, 60'000);
    touch(watched_ + "during.txt", 1'000'000'000);
    runDue();
    settle();
    EXPECT_FALSE(watcher().isPaused());
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "during.txt"));
}

// The tray shows the pause's end in wall-clock time, while the timers run on
// the steady clock, which stands still while the machine sleeps: the wall
// clock is looked at once a minute at least, and the pause lasts exactly while
// it is before the end shown.
TEST_F(WatcherCycle, APauseEndsAtTheWallClockTimeItShows) {
    constexpr std::int64_t kHour = 3'600'000;
    const struct {
        const char* what;
        // One minute into the hour, a jump of kHour - 61,000 ms puts the wall clock at 3,599,000
        // ms, one second before the end, so the pause has to last through that remaining second.
        // The jump of two hours passes the end, and the next wake finishes the pause.
        std::int64_t jump;  // of the wall clock alone, a minute into the pause
    } cases[] = {
        {"no jump", 0},
        {"a suspend of two hours", 2 * kHour},
        {"a suspend ending just before the end", kHour - 61'000},
        {"the time set back by a day", -24 * kHour},
    };
    window_.settings.folders[0] = watched_;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        activate();
        watcher().pause(kHour);
        ASSERT_EQ(window_.pause, clock_.wall + kHour);
        // Copied, because the window's value is gone once the pause has ended.
        const std::int64_t shownEnd = *window_.pause;
        runDue();
        clock_.wall += c.jump;
        // With the time set back by a day, 25 hours less a minute remain, which is 1,499 wakes of
        // one minute. The bound of 3000 leaves room for that and keeps a pause that does not end
        // from hanging the test.
        for (int wakes = 0; watcher().isPaused() && wakes < 3000; ++wakes) {
            EXPECT_LE(dueTimer_.interval, 60'000);
            runDue();
            // Checked after each wake, so a pause that ends too early fails here just like one
            // that lasts too long.
            EXPECT_EQ(watcher().isPaused(), clock_.wall < shownEnd);
        }
        EXPECT_FALSE(watcher().isPaused());
        EXPECT_EQ(window_.pause, std::nullopt);
        // Lets the scan that follows the end of the pause finish before the next case activates.
        settle();
    }
}

// The pause lives in the watch: the window shows what the watch tells it.
TEST_F(WatcherCycle, TheWindowIsToldWhenAPausedWatchEnds) {
    window_.settings.folders[0] = watched_;
    const struct {
        const char* what;
        std::function<void()> end;
    } endings[] = {
        {"an alert from a comparison already out",
         [&] {
             // Keeps the comparison waiting in the worker, so that the pause can begin after the
             // scan is back and before its result is known.
             background_.holding = true;
             touch(watched_ + "new.txt", 1'000'000'000);
             watcher().tick();
             ASSERT_TRUE(ui_.runUntil([&] { return !background_.tasks.empty(); }));
             watcher().pause(3'600'000);
             EXPECT_EQ(window_.pause, clock_.wall + 3'600'000);
             background_.holding = false;
             while (background_.step()) runPending();
             // A pause stops new scans, not a comparison already handed over: its change is still
             // reported, and the alert ends the pause.
             EXPECT_EQ(window_.report.size(), 1u);
         }},
        {"Activate in the restored window",
         [&] {
             // Here nobody calls resume(); the new activation alone has to take the pause out of
             // the window.
             watcher().pause(3'600'000);
             activate();
         }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.what);
        activate();
        ending.end();
        EXPECT_EQ(window_.pause, std::nullopt);
        EXPECT_FALSE(watcher().isPaused());
    }
}

// Whoever else listens

TEST_F(WatcherCycle, TheAlertReachesTheListenersAndReactivateClosesItsNotification) {
    const std::string other = newDirectory("other");
    // The second slot holds just a blank and counts as unused. The alert therefore names two
    // folders, while the record below keeps the position in this list: the other folder is slot 2,
    // not 1.
    window_.settings.folders = {watched_, " ", other, "", ""};
    activate();
    touch(other + "a.txt", 1'000'000'000);
    tick();
    ASSERT_EQ(listeners_.alerts.size(), 1u);
    EXPECT_THAT(listeners_.alerts[0].folders, ElementsAre(watched_, other));
    EXPECT_THAT(listeners_.alerts[0].lines, ElementsAre("Added " + other + "a.txt"));
    // The record tells the slot and what the scan knew: the file's inode and
    // type, and the device of its folder.
    const ChangeRecord record = listeners_.alerts[0].records->at(0);
    struct stat file {};
    struct stat folder {};
    ASSERT_EQ(::stat((other + "a.txt").c_str(), &file), 0);
    ASSERT_EQ(::stat(other.c_str(), &folder), 0);
    EXPECT_EQ(record.slot, 2);
    EXPECT_EQ(record.kind, ReportLineKind::added);
    // An added file has no earlier state; what the scan knew of it is in the part that follows.
    EXPECT_FALSE(record.before.has_value());
    ASSERT_TRUE(record.after.has_value());
    EXPECT_EQ(record.after->identity, (EntryIdentity{file.st_ino, EntryType::file}));
    EXPECT_EQ(record.after->device, folder.st_dev);
    // touch was given seconds, and the record holds nanoseconds: 10^9 s are 10^18 ns, which still
    // fits into 64 signed bits.
    EXPECT_EQ(record.after->modifiedNanoseconds, 1'000'000'000LL * 1'000'000'000LL);
    EXPECT_EQ(notifier_.dismissed, 0);
    activate();
    // Activating after the alert takes its notification back, once.
    EXPECT_EQ(notifier_.dismissed, 1);
}

}  // namespace
}  // namespace vestrel

namespace vestrel {
namespace {

TEST_F(WatcherCycle, IgnoredNamesAreInNeitherTheBaselineNorAnyScan) {
    touch(watched_ + "old.TMP", 1'000'000'000);
    window_.settings.folders[0] = watched_;
    // Patterns are separated by semicolons, and the blanks around them do not count. Case does not
    // matter either: "old.TMP" falls under "*.tmp" and is missing from the baseline.
    window_.settings.ignore = " *.tmp ; ~$* ";
    activate();
    EXPECT_EQ(watcher().baseline().count(), 0u);

    touch(watched_ + "new.tmp", 1'000'000'000);
    touch(watched_ + "~$report.docx", 1'000'000'000);
    // An ignored file was not in the baseline, so its removal is no deletion.
    std::filesystem::remove(watched_ + "old.TMP");
    tick();
    EXPECT_THAT(window_.report, ::testing::IsEmpty());

    // A pattern must match the whole name: "~$*" covers "~$report.docx" but not "report.docx",
    // which is reported.
    touch(watched_ + "report.docx", 1'000'000'000);
    tick();
    EXPECT_THAT(window_.report, ::testing::ElementsAre("Added " + watched_ + "report.docx"));
}

}  // namespace
}  // namespace vestrel
