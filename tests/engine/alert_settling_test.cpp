// The alert while the folders that events tell of settle: its report grows,
// and whoever listens hears of it once, with every line.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/alert_settling.h"
#include "tests/engine/watcher_fixture.h"

namespace vestrel {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class SettlingCycle : public testing::WatcherCycle {
  protected:
    void SetUp() override {
        WatcherCycle::SetUp();
        events_.telling = true;
        other_ = newDirectory("other");
        window_.settings.folders[0] = watched_;
        window_.settings.folders[1] = other_;
        activate();
    }
    std::string folder(int slot) const { return slot == 0 ? watched_ : other_; }
    // A file appears and its event is taken up; the scan it asks for runs once due.
    void create(int slot, const std::string& name, bool named = true) {
        testing::touch(folder(slot) + name, 1'000'000'000);
        if (named)
            events_.fire(
                {.slot = slot, .kind = FolderEvent::Kind::created, .name = name, .cookie = 0});
        else
            events_.fire(slot);
        runPending();
        if (dueTimer_.enabled) runDue();  // not when the event came too late
        settle();
    }
    std::string added(int slot, const std::string& name) const {
        return "Added " + folder(slot) + name;
    }
    bool settling() const { return std::holds_alternative<phase::Settling>(watcher().phase()); }
    const Watcher& watcher() const { return *watcher_; }
    using WatcherCycle::watcher;
    long count(const std::string& call) const {
        return std::count(window_.calls.begin(), window_.calls.end(), call);
    }

    std::string other_;
};

TEST_F(SettlingCycle, ABurstAfterTheAlertGrowsItsReportUntilTwoSecondsOfQuiet) {
    create(0, "page1.txt");
    ASSERT_TRUE(settling());
    EXPECT_THAT(window_.report, ElementsAre(added(0, "page1.txt")));
    EXPECT_THAT(listeners_.alerts, IsEmpty()) << "the command and the history wait";

    clock_.now += 300;
    create(0, "page2.txt");
    clock_.now += 1'500;
    create(1, "page3.txt");
    EXPECT_THAT(window_.report,
                ElementsAre(added(0, "page1.txt"), added(0, "page2.txt"), added(1, "page3.txt")));
    // One alert: the window raised once, one sound; the notification now
    // counts three, and a reader is told of each addition.
    EXPECT_EQ(count("presentAlert"), 1);
    EXPECT_EQ(count("showInFront"), 1);
    EXPECT_EQ(count("requestAttention"), 1);
    EXPECT_THAT(sound_->played, SizeIs(1));
    EXPECT_EQ(count("added 1"), 2);
    ASSERT_THAT(notifier_.alerts, SizeIs(3));
    EXPECT_EQ(notifier_.alerts.back().changeCount, 3u);
    EXPECT_THAT(notifier_.alerts.back().firstLines, SizeIs(3));

    // Quiet for just under two seconds since the last event: still settling.
    clock_.now += kSettleQuietMilliseconds - 1 - Watcher::kSettleMilliseconds;
    watcher().runDueScans();
    EXPECT_TRUE(settling());
    EXPECT_THAT(listeners_.alerts, IsEmpty());

    runDue();
    EXPECT_FALSE(settling());
    ASSERT_THAT(listeners_.alerts, SizeIs(1));
    EXPECT_EQ(listeners_.alerts[0].lines, window_.report);
    EXPECT_THAT(listeners_.alerts[0].folders, ElementsAre(watched_, other_));
    EXPECT_THAT(events_.watched, Each("")) << "the folders are no longer watched";

    // Once settled, as before: a later change waits for Reactivate.
    testing::touch(watched_ + "late.txt", 1'000'000'000);
    watcher().folderChanged(0);
    EXPECT_FALSE(dueTimer_.enabled);
    EXPECT_THAT(window_.report, SizeIs(3));
    EXPECT_THAT(listeners_.alerts, SizeIs(1));
}

TEST_F(SettlingCycle, AFolderThatNeverSettlesIsToldThirtySecondsAfterTheAlert) {
    create(0, "page0.txt");
    const std::int64_t alertedAt = clock_.now;
    int page = 1;
    while (settling()) {
        clock_.now += 900;  // a page every second, on and on
        create(0, "page" + std::to_string(page++) + ".txt");
    }
    EXPECT_GE(clock_.now, alertedAt + kSettleMostMilliseconds);
    EXPECT_LT(clock_.now, alertedAt + kSettleMostMilliseconds + 1'000);
    ASSERT_THAT(listeners_.alerts, SizeIs(1));
    EXPECT_EQ(listeners_.alerts[0].lines, window_.report);
    EXPECT_THAT(window_.report, SizeIs(page - 1)) << "the page whose event ended it is not in";
}

// Reactivate compares with what the alert had seen when it settled: nothing
// told while settling is told again, and a change made after it is.
TEST_F(SettlingCycle, ReactivateTellsOnlyWhatChangedAfterTheSettling) {
    struct Change {
        int slot;
        const char* name;
        bool named;  // else the event asks for a read of the whole folder
    };
    const struct {
        const char* what;
        std::vector<Change> changes;  // the first raises the alert
    } cases[] = {
        {"named entries, in one folder", {{0, "a", true}, {0, "b", true}, {0, "c", true}}},
        {"named, then a whole read", {{0, "a", true}, {0, "b", false}, {0, "c", true}}},
        {"a whole read, then named", {{0, "a", false}, {0, "b", true}}},
        {"in two folders", {{0, "a", true}, {1, "b", true}, {0, "c", false}}},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        activate();
        ++round;
        std::vector<std::string> lines;
        for (const Change& change : c.changes) {
            const std::string name = std::to_string(round) + change.name;
            create(change.slot, name, change.named);
            lines.push_back(added(change.slot, name));
            clock_.now += 200;
        }
        EXPECT_EQ(window_.report, lines);
        runDue();
        ASSERT_FALSE(settling());

        testing::touch(watched_ + c.what, 1'000'000'000);
        activate();
        EXPECT_THAT(window_.report, ElementsAre(added(0, c.what)));
        activate();
    }
}

TEST_F(SettlingCycle, ReactivateWhileSettlingTellsTheListenersOnce) {
    create(0, "page1.txt");
    create(0, "page2.txt");
    ASSERT_TRUE(settling());
    activate();
    ASSERT_THAT(listeners_.alerts, SizeIs(1));
    EXPECT_THAT(listeners_.alerts[0].lines,
                ElementsAre(added(0, "page1.txt"), added(0, "page2.txt")));
    EXPECT_TRUE(watcher().isWatching());
    EXPECT_THAT(window_.report, IsEmpty()) << "nothing changed since what the alert had seen";
    EXPECT_EQ(events_.watched[0], watched_);
    clock_.now += kSettleMostMilliseconds;
    watcher().runDueScans();
    EXPECT_THAT(listeners_.alerts, SizeIs(1));
}

// A line found again by a later scan (the file written on) is not added twice.
TEST(AlertSettling, ALineIsShownOnceHoweverOftenItIsFound) {
    const auto record = [](int slot, ReportLineKind kind, const char* path, std::uint64_t size) {
        EntryState after{};
        after.size = size;
        return ChangeRecord{slot, kind, path, {}, std::nullopt, after};
    };
    auto alert = std::make_shared<ChangeRecords>();
    alert->add(record(0, ReportLineKind::added, "/w/a", 0));
    AlertSettling settling({"/w/"}, alert, 0);
    ChangeRecords found;
    found.add(record(0, ReportLineKind::added, "/w/a", 10));  // grown since
    found.add(record(0, ReportLineKind::added, "/w/b", 0));
    found.add(record(1, ReportLineKind::added, "/w/a", 0));  // another slot, same text
    const auto added = settling.added(found);
    ASSERT_TRUE(added);
    EXPECT_THAT(firstReportLines(*added, 5), ElementsAre("Added /w/b", "Added /w/a"));
    EXPECT_EQ(added->at(1).slot, 1);
    EXPECT_FALSE(settling.added(found)) << "all shown already";
    EXPECT_EQ(settling.count(), 3u);
    EXPECT_THAT(firstReportLines(*settling.collected(), 5),
                ElementsAre("Added /w/a", "Added /w/b", "Added /w/a"));
    EXPECT_THAT(settling.firstLines(2), ElementsAre("Added /w/a", "Added /w/b"));
}

}  // namespace
}  // namespace vestrel
