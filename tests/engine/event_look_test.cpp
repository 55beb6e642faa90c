// An event's scan looks at the entries it named, and nothing else, and
// reports them as a scan of the whole folder would.
#include <string>
#include <vector>

#include "engine/pending_entries.h"
#include "tests/engine/watcher_fixture.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vestrel::testing::touch;
using vestrel::testing::WatcherCycle;
using Kind = FolderEvent::Kind;

// An event about one entry in slot 0, the slot SetUp gives the watched folder. A rename is told as
// two of them, movedFrom and movedTo, that share a cookie; the tests leave it at 0 for other
// events.
FolderEvent named(Kind kind, std::string name, std::uint32_t cookie = 0) {
    return {.slot = 0, .kind = kind, .name = std::move(name), .cookie = cookie};
}

// An event without a name gives the watcher no entry to look at, so the tests expect a read of the
// whole folder after it.
FolderEvent unnamed(Kind kind) {
    return {.slot = 0, .kind = kind, .name = {}, .cookie = 0};
}

// A watched folder with a few entries that no event names.
class EventLook : public WatcherCycle {
  protected:
    void SetUp() override {
        WatcherCycle::SetUp();
        // Both event helpers speak of slot 0, so the watched folder has to be the first one. The
        // pattern serves the case of the ignored name.
        window_.settings.folders[0] = watched_;
        window_.settings.ignore = "*.tmp";
    }
    void makeBefore() {
        // The watched folder is rebuilt from nothing, so both runs of a case start alike. All
        // files get the same time: a later one set by a test is a modification, the same one again
        // is no change.
        fs::remove_all(watched_);
        fs::create_directories(watched_);
        for (const char* name : {"bystander.txt", "kept.txt", "old.txt", "a.txt", "same.txt"})
            touch(watched_ + name, 1'000'000'000);
        fs::create_directory(elsewhere_);
        touch(elsewhere_ + "in.txt", 1'000'000'000);
    }
    // The events, taken up once the burst has settled.
    void burst(const std::vector<FolderEvent>& events) {
        // All events are fired before any is handled, so they count as one burst. Only then are
        // they taken in, the work that has come due is run, and the scan it starts is waited for.
        for (const FolderEvent& event : events) events_.fire(event);
        runPending();
        runDue();
        settle();
    }
    // A watch from the folder as it is now: an alert before this one makes
    // Reactivate report what changed since, so it takes a second activation.
    void watchAnew() {
        activate();
        if (!watcher().isWatching()) activate();
        // What the cases rest on: a watch is in place and the report is empty, so a later line
        // comes from the case's own change.
        ASSERT_TRUE(watcher().isWatching());
        ASSERT_THAT(window_.report, IsEmpty());
    }
    // The count adds up over the whole test, so callers compare it with an earlier one. One more
    // means that the whole folder was read; no more means that only named entries were looked at.
    int bystanderStats() const { return lister_->stats(watched_, "bystander.txt"); }

    const std::string elsewhere_ = (root_ / "elsewhere").string() + "/";
};

TEST_F(EventLook, AnEventStatesOnlyTheEntriesItNamed) {
    makeBefore();
    activate();
    // The activation reads the whole folder and so states each entry once, the bystander too.
    ASSERT_EQ(bystanderStats(), 1);
    touch(watched_ + "new.txt", 1'000'000'000);
    burst({named(Kind::created, "new.txt"), named(Kind::changed, "new.txt"),
           named(Kind::attributes, "new.txt")});
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "new.txt"));
    EXPECT_EQ(lister_->stats(watched_, "new.txt"), 1) << "one burst, one stat per name";
    EXPECT_EQ(bystanderStats(), 1) << "the other entries are not stated again";
    // One open belongs to the activation and one to the look, so three events did not open the
    // folder three times.
    EXPECT_EQ(lister_->opens(watched_), 2);
}

// Each case is run twice from the same folder: once told by events, once
// found by the interval's scan of the whole folder. Both must report alike.
TEST_F(EventLook, AnEventsReportForItsEntriesIsTheWholeScansReport) {
    // The change is made on disk and the events are fired by hand, so the table alone decides what
    // the watcher is told. The second run leaves the events out and makes the same change.
    const struct {
        const char* what;
        std::function<void(const std::string& watched, const std::string& elsewhere)> change;
        std::vector<FolderEvent> events;
        std::vector<std::string> report;  // names, in the report's order
    } cases[] = {
        {"created",
         [](auto& w, auto&) { touch(w + "new.txt", 1'000'000'000); },
         {named(Kind::created, "new.txt")},
         {"Added new.txt"}},
        {"deleted",
         [](auto& w, auto&) { fs::remove(w + "old.txt"); },
         {named(Kind::deleted, "old.txt")},
         {"Deleted old.txt"}},
        {"written",
         [](auto& w, auto&) { touch(w + "kept.txt", 1'100'000'000); },
         {named(Kind::changed, "kept.txt")},
         {"Modified kept.txt"}},
        {"renamed within",
         [](auto& w, auto&) { fs::rename(w + "a.txt", w + "b.txt"); },
         {named(Kind::movedFrom, "a.txt", 7), named(Kind::movedTo, "b.txt", 7)},
         {"Renamed a.txt to b.txt"}},
        {"renamed over another entry",
         [](auto& w, auto&) { fs::rename(w + "a.txt", w + "kept.txt"); },
         {named(Kind::movedFrom, "a.txt", 8), named(Kind::movedTo, "kept.txt", 8)},
         {"Renamed a.txt to kept.txt", "Deleted kept.txt"}},
        {"moved in and out",
         [](auto& w, auto& e) {
             // The two moves carry the cookies 3 and 4, so they are no pair: one entry came from
             // outside and another left. They are reported as an Added and a Deleted line, not as
             // a rename.
             fs::rename(e + "in.txt", w + "in.txt");
             fs::rename(w + "old.txt", e + "old.txt");
         },
         {named(Kind::movedTo, "in.txt", 3), named(Kind::movedFrom, "old.txt", 4)},
         {"Deleted old.txt", "Added in.txt"}},
        {"a new subfolder",
         [](auto& w, auto&) { fs::create_directory(w + "sub"); },
         {named(Kind::created, "sub")},
         {"Added sub"}},
        {"created and deleted within the burst",
         [](auto& w, auto&) {
             // The file is gone by the time of the look and was not there when the watch began, so
             // two events come to no change.
             touch(w + "brief.txt", 1'000'000'000);
             fs::remove(w + "brief.txt");
         },
         {named(Kind::created, "brief.txt"), named(Kind::deleted, "brief.txt")},
         {}},
        {"touched to the time it had",
         [](auto& w, auto&) { touch(w + "same.txt", 1'000'000'000); },
         {named(Kind::attributes, "same.txt")},
         {}},
        {"an ignored name",
         [](auto& w, auto&) { touch(w + "scratch.tmp", 1'000'000'000); },
         {named(Kind::created, "scratch.tmp")},
         {}},
        {"several at once, reported in the folder's order",
         [](auto& w, auto&) {
             // The events name z, old, c and a, but the report must run a, old, c, z: first the
             // entries known from before, then the added ones. The order of the events may not
             // show.
             touch(w + "z.txt", 1'000'000'000);
             touch(w + "c.txt", 1'000'000'000);
             fs::remove(w + "old.txt");
             touch(w + "a.txt", 1'200'000'000);
         },
         {named(Kind::created, "z.txt"), named(Kind::deleted, "old.txt"),
          named(Kind::created, "c.txt"), named(Kind::changed, "a.txt")},
         {"Modified a.txt", "Deleted old.txt", "Added c.txt", "Added z.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected;
        for (const std::string& line : c.report) {
            const auto space = line.find(' ');
            // The folder's path goes in after the first word and, for a rename, after the word to.
            // "Renamed a.txt to b.txt" gets it before a.txt and before b.txt, so no other name in
            // the table may hold " to ".
            std::string full = line.substr(0, space + 1) + watched_ + line.substr(space + 1);
            if (const auto to = full.find(" to "); to != std::string::npos)
                full.insert(to + 4, watched_);
            expected.push_back(full);
        }
        makeBefore();
        watchAnew();
        // Taken after the activation, which states the bystander itself.
        const int bystanderBefore = bystanderStats();
        c.change(watched_, elsewhere_);
        burst(c.events);
        // Copied, because the second run fills the same window again.
        const std::vector<std::string> byEvents = window_.report;
        EXPECT_EQ(bystanderStats(), bystanderBefore) << "only the named entries were stated";

        makeBefore();
        watchAnew();
        c.change(watched_, elsewhere_);
        // No event is fired in this run, so the interval's scan has to find the change by itself.
        tick();
        EXPECT_EQ(byEvents, window_.report);
        EXPECT_EQ(byEvents, expected);
        // A rename is one change for the notification too.
        if (!expected.empty()) {
            // Asked only when something is expected: a case without changes raises no alert, and
            // the last one would be from an earlier case or not exist. A rename over another entry
            // counts 2, one for each line.
            EXPECT_EQ(notifier_.alerts.back().changeCount, expected.size());
        }
        // Clears away what the moves left, such as old.txt, so the next case starts with in.txt
        // alone.
        fs::remove_all(elsewhere_);
    }
}

TEST_F(EventLook, WhatOnlyTheWholeFolderCanTellIsReadWhole) {
    // One name past the number that is looked at by name in any case. The folder holds only a
    // handful of entries, so reading it whole is the cheaper way.
    const std::size_t tooMany = Watcher::kLookedNamesAlways + 1;
    std::vector<FolderEvent> manyNames;
    for (std::size_t i = 0; i < tooMany; ++i)
        manyNames.push_back(named(Kind::created, "n" + std::to_string(i)));
    const struct {
        const char* what;
        std::vector<FolderEvent> events;
    } cases[] = {
        {"the kernel's queue overflowed", {unnamed(Kind::overflow)}},
        {"the folder was moved or deleted", {unnamed(Kind::folderGone)}},
        {"the folder's own attributes", {unnamed(Kind::attributes)}},
        {"a name among an overflow", {named(Kind::created, "x"), unnamed(Kind::overflow)}},
        {"more names than a read of the folder costs", manyNames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeBefore();
        watchAnew();
        const int bystanderBefore = bystanderStats();
        touch(watched_ + "unnamed.txt", 1'000'000'000);  // a change no event names
        burst(c.events);
        EXPECT_EQ(bystanderStats(), bystanderBefore + 1);
        // The names x, n0, n1 and so on are not on disk and were not there before, so they give no
        // line. The one line is for the file no event named, which only a whole read finds.
        EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "unnamed.txt"));
    }
}

TEST_F(EventLook, AFolderGoneUnderANamedLookIsReadWholeAndItsEntriesDeleted) {
    makeBefore();
    activate();
    // The folder goes away with all its files, but the event tells of old.txt alone. Reporting
    // that one deletion would hide the other four.
    fs::remove_all(watched_);
    burst({named(Kind::deleted, "old.txt")});
    EXPECT_THAT(window_.report, IsEmpty()) << "the look found no folder; a read follows";
    // The second round runs the read that the failed look asked for; it reports all five files as
    // deleted.
    runDue();
    settle();
    EXPECT_EQ(window_.report.size(), 5u);
    EXPECT_THAT(window_.report, ::testing::Each(::testing::StartsWith("Deleted ")));
}

// After an event's alert, Reactivate compares with the whole folder as the
// look left it: what changed meanwhile is reported, and only that.
TEST_F(EventLook, ReactivateAfterAnEventsAlertReportsWhatChangedMeanwhile) {
    makeBefore();
    activate();
    touch(watched_ + "new.txt", 1'000'000'000);
    burst({named(Kind::created, "new.txt")});
    ASSERT_THAT(window_.report, ElementsAre("Added " + watched_ + "new.txt"));
    fs::remove(watched_ + "kept.txt");
    // This file was not there at the activation and is known only through the look. Its Deleted
    // line shows that the look's finding went into the list compared with.
    fs::remove(watched_ + "new.txt");
    activate();
    EXPECT_THAT(window_.report,
                ElementsAre("Deleted " + watched_ + "kept.txt", "Deleted " + watched_ + "new.txt"));
}

TEST_F(EventLook, AnActivationWhileALookIsOutReadsTheWholeFolder) {
    makeBefore();
    activate();
    // The look is held inside the lister, so the activation surely arrives while it is still out.
    // Waiting for one blocked call makes the order certain before the activation goes on.
    lister_->hang(watched_);
    events_.fire(named(Kind::created, "new.txt"));
    runPending();
    runDue();
    ASSERT_TRUE(ui_.runUntil([this] { return lister_->blocked() == 1; }));
    watcher().activate();
    settingsWorker_.step();
    runPending();
    lister_->release(watched_);
    settle();
    ASSERT_TRUE(watcher().isWatching());
    // Five is the count of files on disk; new.txt was named but not created. A list made from the
    // look's answer would not hold the five.
    EXPECT_EQ(watcher().baseline().count(), 5u) << "the look's lines are no baseline";
}

TEST(PendingEntries, NamesGatherOnceEachUntilTheyAreTooManyOrTheWholeFolderIsWanted) {
    PendingEntries entries;
    EXPECT_TRUE(entries.empty());
    entries.add(named(Kind::created, "b"));
    entries.add(named(Kind::changed, "a"));
    // The second event for b adds nothing, and the names come out sorted, not in the order they
    // arrived.
    entries.add(named(Kind::changed, "b"));
    EXPECT_THAT(entries.names(), ElementsAre("a", "b"));
    EXPECT_FALSE(entries.whole());

    PendingEntries more;
    more.add(named(Kind::deleted, "c"));
    // Merging keeps the names of both sides, as when a further burst joins one that still waits.
    entries.add(std::move(more));
    EXPECT_THAT(entries.names(), ElementsAre("a", "b", "c"));

    // From here on single names no longer matter: the list is dropped, and a name added later does
    // not bring it back.
    entries.add(unnamed(Kind::overflow));
    EXPECT_TRUE(entries.whole());
    EXPECT_THAT(entries.names(), IsEmpty());
    entries.add(named(Kind::created, "d"));
    EXPECT_TRUE(entries.whole()) << "the whole folder covers every name";

    PendingEntries bounded;
    for (std::size_t i = 0; i < PendingEntries::kMaxNames; ++i)
        bounded.add(named(Kind::created, std::to_string(i)));
    // Exactly kMaxNames names are still kept; the one after them turns the request into one for
    // the whole folder.
    EXPECT_FALSE(bounded.whole());
    bounded.add(named(Kind::created, "one more"));
    EXPECT_TRUE(bounded.whole());
    EXPECT_THAT(bounded.names(), IsEmpty()) << "the memory goes with the names";
}

}  // namespace
}  // namespace vestrel
