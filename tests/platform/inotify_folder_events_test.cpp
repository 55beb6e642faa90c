/*
 * Runs the inotify adapter against the real kernel: the tests hand callbacks to
 * InotifyFolderEvents, change files in a temporary folder and check what comes back. Callbacks and
 * lines arrive from the adapter's threads, so Fired, Recorded, Said and BusyUiQueue collect them
 * under a mutex and let the test wait with a time limit. A call of watch returns before the watch
 * is in place, which is why tests wait for the folder's inode among the kernel's watches before
 * they make a change. To show that something did not arrive, tests rely on the order of events and
 * wait for a later one first. The last tests put a FUSE mount under the adapter that can be made
 * to hang.
 */
#include "platform/inotify_folder_events.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/folder_event_posts.h"
#include "engine/inbox.h"
#include "engine/name_patterns.h"
#include "platform/thread_work_port.h"
#include "tests/support/file_test_support.h"
#include "tests/support/inotify_watches.h"
#include "tests/support/refused_thread_starts.h"
#include "tests/support/slow_mount.h"

namespace vestrel {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// An upper limit, not a delay: the waits end as soon as their condition holds, so a long value
// costs time just where something expected does not come.
constexpr auto patience = 10s;

// Counts the calls of Changed per slot, from whatever thread they come.
class Fired {
  public:
    // The callback points to this object, so Fired must live as long as it can be called. The
    // fixture's member does, since it outlives the adapters that are local to a test body.
    FolderEvents::Changed callback() {
        return [this](const FolderEvent& event) {
            std::lock_guard lock(mutex_);
            ++counts_[event.slot];
            arrived_.notify_all();
        };
    }
    // Counts since the last reset satisfy this at once. A test that wants to see a new change must
    // call reset before making it, or an old event answers the wait.
    bool waitFor(int slot, std::chrono::milliseconds timeout = patience) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] { return counts_[slot] > 0; });
    }
    // A zero says that nothing has come so far, not that nothing will. Tests that expect silence
    // first wait for a later event of another slot.
    int count(int slot) {
        std::lock_guard lock(mutex_);
        return counts_[slot];
    }
    // Forgets what was counted so far; an event still on its way from an earlier change is counted
    // after this.
    void reset() {
        std::lock_guard lock(mutex_);
        counts_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<int, int> counts_;
};

// Every event as told, from whatever thread it comes. A test may hold the
// adapter's reader inside the callback, as a slow receiver would.
class Recorded {
  public:
    FolderEvents::Changed callback() {
        return [this](const FolderEvent& event) {
            std::unique_lock lock(mutex_);
            // The event is stored and announced before the callback may block, so waitFor sees it
            // even while the reader is held here.
            events_.push_back(event);
            arrived_.notify_all();
            // Waiting gives up the mutex, so that the test can still call waitFor and hold while
            // the reader sits in this line.
            released_.wait(lock, [this] { return !holding_; });
        };
    }
    // Waits for an event that satisfies `wanted`; answers every event so far.
    std::vector<FolderEvent> waitFor(const std::function<bool(const FolderEvent&)>& wanted) {
        std::unique_lock lock(mutex_);
        // After a timeout the events so far are answered all the same, so the caller has to check
        // that the wanted one is among them. The predicate runs with the mutex locked and must not
        // call back into this object.
        arrived_.wait_for(lock, patience,
                          [&] { return std::any_of(events_.begin(), events_.end(), wanted); });
        return events_;
    }
    // Holding takes effect at the next event: its callback records it and then stays. A test that
    // holds must also release, because a held callback returns on nothing else.
    void hold(bool holding) {
        std::lock_guard lock(mutex_);
        holding_ = holding;
        released_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable released_;
    std::vector<FolderEvent> events_;
    bool holding_ = false;
};

// The lines the adapter says instead of writing them to stderr. Shared with
// the adapter, whose threads may outlive it.
class Said {
  public:
    static InotifyFolderEvents::Say into(const std::shared_ptr<Said>& said) {
        // The function owns a share of the object by value. A line from a thread that ends late
        // still has a place to go, even after the test has let go of its own pointer.
        return [said](const std::string& line) {
            std::lock_guard lock(said->mutex_);
            said->lines_.push_back(line);
            said->arrived_.notify_all();
        };
    }
    // Answers whatever has come, which may be more than asked for, or less after a timeout.
    // Matching the whole answer with ElementsAre thus also catches a surplus line that is already
    // there.
    std::vector<std::string> waitForLines(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, patience, [&] { return lines_.size() >= count; });
        return lines_;
    }
    // Does not wait. It suits lines that are said inside a call of the adapter, or a moment when
    // the threads that could say one have ended.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
};

// The user-interface thread's queue while that thread is busy: tasks wait
// until the test runs them.
class BusyUiQueue final : public UiQueue {
  public:
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        arrived_.notify_all();
    }
    // True as soon as at least this many tasks wait. A test that wants an exact number compares
    // waiting() afterwards.
    bool waitForWaiting(std::size_t count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, patience, [&] { return tasks_.size() >= count; });
    }
    std::size_t waiting() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }
    // Runs what waits, as the thread does once it is free.
    void runWaiting() {
        // The tasks are taken out under the lock and run without it. A task that posts another
        // would otherwise block on the mutex its own thread holds; what it posts stays for the
        // next run.
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> tasks_;
};

// Answers 0 when the path cannot be read. stat follows links, so a link gives the inode of the
// folder it leads to, which is also the one a watch would show.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The watches come from threads of the adapter.
std::multiset<ino_t> waitForWatchedInodes(const std::multiset<ino_t>& expected) {
    // Callers match the answer against the expected inodes once more, so that a timeout shows what
    // was watched instead.
    return testing::waitForWatchedInodes(expected, patience);
}

std::size_t threadCount() {
    std::size_t count = 0;
    // Linux lists one entry here for every thread of the process, the test's own included, so
    // results make sense as differences from an earlier count.
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Polls, because nothing here is notified when a thread leaves the process. The count must match
// exactly: a thread too few keeps it waiting just as one too many does.
bool waitForThreadCount(std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (threadCount() != expected) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

void setModified(const std::string& path, time_t seconds) {
    // The first entry is the access time, the second the modified time. Setting them leaves the
    // content alone, so the kernel reports a change of attributes and no write.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A watched folder, with a neighbour to move entries from and to.
class InotifyFolderEventsTest : public ::testing::Test {
  protected:
    // Two table tests also call this themselves after removing both folders, so it must do no more
    // than make them anew.
    void SetUp() override {
        std::filesystem::create_directory(watched);
        std::filesystem::create_directory(elsewhere);
    }

    // Watches the folder for slot 0 and answers once the kernel has the watch.
    void watchFolder(InotifyFolderEvents& events) {
        events.watch(0, watched, fired.callback());
        // An ASSERT in a helper ends the helper, not the test that called it; the failure is
        // recorded all the same.
        ASSERT_THAT(waitForWatchedInodes({inodeOf(watched)}), ElementsAre(inodeOf(watched)));
    }

    std::shared_ptr<ThreadWorkPort> port = std::make_shared<ThreadWorkPort>();
    // Must stay above the two paths: members are initialised in the order of their declaration,
    // and both paths are built from this one.
    testing::TemporaryDirectory temporary;
    const std::string watched = temporary / "watched";
    const std::string elsewhere = temporary / "elsewhere";
    Fired fired;
};

// Runs through a table of changes and asks just whether the slot was told at least once. Which
// events come, and in what order, is the matter of EachEventNamesItsEntryAndWhatHappened.
TEST_F(InotifyFolderEventsTest, EveryKindOfChangeToTheFolderOrItsEntriesTellsItsSlot) {
    using Change = std::function<void(const std::string& watched, const std::string& elsewhere)>;
    const struct {
        const char* name;
        Change before;  // while nothing is watched
        Change change;
    } cases[] = {
        {"create", nullptr, [](auto& w, auto&) { testing::writeBytes(w + "/new.txt", "new"); }},
        {"delete", [](auto& w, auto&) { testing::writeBytes(w + "/old.txt", "old"); },
         [](auto& w, auto&) { std::filesystem::remove(w + "/old.txt"); }},
        {"rename in", [](auto&, auto& e) { testing::writeBytes(e + "/in.txt", "in"); },
         [](auto& w, auto& e) { std::filesystem::rename(e + "/in.txt", w + "/in.txt"); }},
        {"rename out", [](auto& w, auto&) { testing::writeBytes(w + "/out.txt", "out"); },
         [](auto& w, auto& e) { std::filesystem::rename(w + "/out.txt", e + "/out.txt"); }},
        {"rename within", [](auto& w, auto&) { testing::writeBytes(w + "/a.txt", "a"); },
         [](auto& w, auto&) { std::filesystem::rename(w + "/a.txt", w + "/b.txt"); }},
        {"write", [](auto& w, auto&) { testing::writeBytes(w + "/log.txt", "1"); },
         [](auto& w, auto&) { std::ofstream(w + "/log.txt", std::ios::app) << "2"; }},
        {"modified time set (touch -d)",
         [](auto& w, auto&) { testing::writeBytes(w + "/stamp.txt", "s"); },
         [](auto& w, auto&) { setModified(w + "/stamp.txt", 1'000'000'000); }},
        {"new subfolder", nullptr,
         [](auto& w, auto&) { std::filesystem::create_directory(w + "/sub"); }},
        {"folder deleted", nullptr, [](auto& w, auto&) { std::filesystem::remove(w); }},
        {"folder moved away", nullptr,
         [](auto& w, auto& e) { std::filesystem::rename(w, e + "/moved"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have deleted the folder or moved it into the neighbour, so both are
        // removed and made again. The previous case's adapter has already ended with its loop body
        // and hears nothing of this.
        std::filesystem::remove_all(watched);
        std::filesystem::remove_all(elsewhere);
        SetUp();
        fired.reset();
        // An empty function counts as false, so a case with nullptr has nothing to prepare. This
        // runs before the adapter exists, so that the preparation cannot pass for the change under
        // test.
        if (c.before) c.before(watched, elsewhere);
        InotifyFolderEvents events(port, Said::into(std::make_shared<Said>()));
        watchFolder(events);
        // Setting up the watch must not count as a change, or the wait below would succeed without
        // one.
        ASSERT_EQ(fired.count(0), 0);

        c.change(watched, elsewhere);
        EXPECT_TRUE(fired.waitFor(0));
    }
}

TEST_F(InotifyFolderEventsTest, TwoSlotsOnOneFolderShareTheKernelsWatchAndBothHearOfChanges) {
    InotifyFolderEvents events(port);
    watchFolder(events);
    events.watch(3, watched + "/", fired.callback());  // the same folder, typed otherwise
    // Nothing tells when slot 3's watch is in place but its first event.
    for (int i = 0; i < 100 && !(fired.waitFor(0, 100ms) && fired.waitFor(3, 100ms)); ++i)
        testing::writeBytes(watched + "/" + std::to_string(i), "x");
    // The loop above also ends after 100 files without success, and this tells the two endings
    // apart.
    ASSERT_GT(fired.count(3), 0);
    // The kernel keeps one watch per inode in an inotify instance, and a second request for the
    // folder gets the same one back. So a single inode is listed for two slots.
    EXPECT_THAT(testing::watchedInodes(), ElementsAre(inodeOf(watched)));

    // Slot 0 turns to another folder; slot 3 keeps the shared watch.
    events.watch(0, elsewhere, fired.callback());
    // Slot 0 leaving must not take away the watch that slot 3 still uses, so the old folder has to
    // be listed beside the new one.
    EXPECT_EQ(waitForWatchedInodes({inodeOf(watched), inodeOf(elsewhere)}),
              (std::multiset<ino_t>{inodeOf(watched), inodeOf(elsewhere)}));
    // Without this the counts from the loop would answer the wait for slot 3 at once.
    fired.reset();
    testing::writeBytes(watched + "/after.txt", "x");
    EXPECT_TRUE(fired.waitFor(3));
}

TEST_F(InotifyFolderEventsTest, ASlotNamingAnotherFolderGivesUpItsWatch) {
    InotifyFolderEvents events(port);
    watchFolder(events);
    events.watch(0, elsewhere, fired.callback());
    // The whole set is compared, so it is not enough that the new folder is watched: the old inode
    // must have gone as well.
    EXPECT_THAT(waitForWatchedInodes({inodeOf(elsewhere)}), ElementsAre(inodeOf(elsewhere)));
    events.watch(0, "", fired.callback());
    EXPECT_THAT(waitForWatchedInodes({}), IsEmpty());
}

TEST_F(InotifyFolderEventsTest, UnwatchAllEndsEveryWatchAtOnce) {
    InotifyFolderEvents events(port);
    watchFolder(events);
    // Nothing waits for this second request, so unwatchAll may meet it while it is still under
    // way, next to the finished one of slot 0.
    events.watch(1, watched, fired.callback());
    events.unwatchAll();
    // Read without waiting on purpose: the watches have to be gone by the time unwatchAll returns.
    EXPECT_THAT(testing::watchedInodes(), IsEmpty());

    // Events come in order: once the new watch of elsewhere has told of its
    // change, one of the earlier change in the unwatched folder would have.
    events.watch(2, elsewhere, fired.callback());
    ASSERT_THAT(waitForWatchedInodes({inodeOf(elsewhere)}), ElementsAre(inodeOf(elsewhere)));
    fired.reset();
    // The unwatched folder must be changed first. The event of seen.txt then marks a point by
    // which one for unseen.txt would have come.
    testing::writeBytes(watched + "/unseen.txt", "x");
    testing::writeBytes(elsewhere + "/seen.txt", "x");
    ASSERT_TRUE(fired.waitFor(2));
    EXPECT_EQ(fired.count(0), 0);
    EXPECT_EQ(fired.count(1), 0);
}

TEST_F(InotifyFolderEventsTest, AFolderThatCannotBeOpenedIsLeftToTheScansWithOneLine) {
    testing::writeBytes(temporary / "file.txt", "not a folder");
    const struct {
        const char* directory;
        const char* reason;
    } cases[] = {{"missing", "No such file or directory"}, {"file.txt", "Not a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory);
        // A fresh collector for every case, so that one line per case can be checked exactly.
        auto said = std::make_shared<Said>();
        InotifyFolderEvents events(port, Said::into(said));
        events.watch(0, temporary / c.directory, fired.callback());
        // One matcher in ElementsAre allows one line and no second. It must carry the program's
        // prefix, the full path and the system's text for the error.
        EXPECT_THAT(said->waitForLines(1),
                    ElementsAre(AllOf(HasSubstr("vestrel: "), HasSubstr(temporary / c.directory),
                                      HasSubstr(c.reason))));
        EXPECT_THAT(testing::watchedInodes(), IsEmpty());
    }
}

// The watcher asks this to know whether an alert can wait for a folder to settle.
TEST_F(InotifyFolderEventsTest, ASlotIsToldOfChangesExactlyWhileItsFolderHasAWatch) {
    auto said = std::make_shared<Said>();
    InotifyFolderEvents events(port, Said::into(said));
    EXPECT_FALSE(events.tellsChanges(0));
    watchFolder(events);
    events.watch(1, temporary / "missing", fired.callback());
    // The line is the sign that the attempt for slot 1 is over. Without this wait, the false
    // expected below could just mean that the folder is still being opened.
    ASSERT_THAT(said->waitForLines(1), ElementsAre(HasSubstr("No such file or directory")));
    EXPECT_TRUE(events.tellsChanges(0));
    EXPECT_FALSE(events.tellsChanges(1)) << "left to the scans";
    EXPECT_FALSE(events.tellsChanges(2)) << "never watched";
    events.unwatchAll();
    EXPECT_FALSE(events.tellsChanges(0));
}

// The events reach the UI thread through FolderEventPosts, as in the program.
TEST_F(InotifyFolderEventsTest, AFloodOfChangesWhileTheUiThreadIsBusyWaitsThereAsOneTaskPerSlot) {
    // Declared before the inbox, which is built on it, and so destroyed after it.
    BusyUiQueue queue;
    auto inbox = std::make_shared<Inbox>(queue);
    std::vector<int> told;  // by the tasks, on the test's thread
    std::map<int, std::set<std::string>> names;
    auto posts =
        std::make_shared<FolderEventPosts>(inbox, [&](int slot, const PendingEntries& entries) {
            // The tasks run inside runWaiting, on the test's own thread, so these two containers
            // need no lock.
            told.push_back(slot);
            names[slot] = entries.names();
        });
    InotifyFolderEvents events(port, Said::into(std::make_shared<Said>()));
    events.watch(0, watched, posts->changed());
    events.watch(1, elsewhere, posts->changed());
    ASSERT_EQ(waitForWatchedInodes({inodeOf(watched), inodeOf(elsewhere)}),
              (std::multiset<ino_t>{inodeOf(watched), inodeOf(elsewhere)}));

    {
        std::ofstream log(watched + "/log.txt");
        // The flush turns every character into a write of its own, and so into a change the kernel
        // can report. Without it the stream would gather them into a few large writes.
        for (int i = 0; i < 100'000; ++i) log << 'x' << std::flush;
    }
    // Events come in order: once the other folder's change (one event)
    // waits, every event of the appends has been read.
    std::filesystem::create_directory(elsewhere + "/last");
    ASSERT_TRUE(queue.waitForWaiting(2));
    // The wait above is satisfied by two or more, so the exact number is checked here: one task
    // for the many appends and one for the new folder.
    EXPECT_EQ(queue.waiting(), 2u);
    queue.runWaiting();
    EXPECT_THAT(told, UnorderedElementsAre(0, 1));
    EXPECT_THAT(names[0], ElementsAre("log.txt")) << "the burst's names, each once";
    EXPECT_THAT(names[1], ElementsAre("last"));

    // Once taken, the next change is told again.
    told.clear();
    // The first tasks have been taken, so this change has to post a new one. Were the slot still
    // marked as waiting, the queue would stay empty and the wait would fail.
    std::ofstream(watched + "/log.txt", std::ios::app) << "y";
    ASSERT_TRUE(queue.waitForWaiting(1));
    EXPECT_EQ(queue.waiting(), 1u);
    queue.runWaiting();
    EXPECT_THAT(told, ElementsAre(0));
    inbox->close();
}

// Has two stages: first the adapter cannot start the thread that reads events, then that thread
// runs but none can be started to open a folder. In both, each slot must get a line that names its
// folder as it was typed.
TEST_F(InotifyFolderEventsTest, WithoutThreadsEverySlotIsLeftToTheScansWithOneLineAndNothingEnds) {
    testing::RefusedThreadStarts refused;
    {
        auto said = std::make_shared<Said>();
        InotifyFolderEvents events(port, Said::into(said));  // no thread to read the events
        events.watch(0, watched, fired.callback());
        events.watch(1, elsewhere + "/", fired.callback());
        // No wait is needed: with no thread to say them later, the lines must have been said
        // inside the calls of watch.
        EXPECT_THAT(said->lines(),
                    ElementsAre(AllOf(HasSubstr(watched), HasSubstr("no thread could be started"),
                                      HasSubstr("read its events")),
                                AllOf(HasSubstr(elsewhere + "/"), HasSubstr("read its events"))));
    }
    // Thread starts are allowed just while the adapter is constructed, so that its reader comes
    // up. Refusing them again before the first watch leaves the opening of folders as the part
    // that fails.
    setThreadStartsRefused(false);
    auto said = std::make_shared<Said>();
    InotifyFolderEvents events(port, Said::into(said));
    setThreadStartsRefused(true);  // the reader runs; no thread to open a folder
    events.watch(0, watched, fired.callback());
    events.watch(1, elsewhere + "/.", fired.callback());
    EXPECT_THAT(said->lines(),
                ElementsAre(AllOf(HasSubstr("changes in " + watched + " are"),
                                  HasSubstr("no thread could be started to open it")),
                            AllOf(HasSubstr("changes in " + elsewhere + "/. are"),
                                  HasSubstr("no thread could be started to open it"))));
    EXPECT_THAT(testing::watchedInodes(), IsEmpty());
    // Nothing of this went through the thread-start report: the adapter's own lines say it.
    EXPECT_THAT(refused.lines(), IsEmpty());
}

using Kind = FolderEvent::Kind;

// What an event says, for matching: its kind and name.
std::string told(const FolderEvent& event) {
    // The kind's numeric value is the index, so the names must stand in the order of the
    // enumeration; overflow, for example, has to be 6. A new kind needs its name here at the
    // matching place, or the lookup goes wrong.
    constexpr const char* kKinds[] = {"created", "deleted",    "movedFrom", "movedTo",
                                      "changed", "attributes", "overflow",  "folderGone"};
    // The blank stays when an event has no name, which is why the tests expect "folderGone " and
    // "overflow " with a space at the end.
    return std::string(kKinds[static_cast<int>(event.kind)]) + " " + event.name;
}

std::vector<std::string> toldOf(const std::vector<FolderEvent>& events) {
    std::vector<std::string> lines;
    for (const FolderEvent& event : events) lines.push_back(told(event));
    return lines;
}

TEST_F(InotifyFolderEventsTest, EachEventNamesItsEntryAndWhatHappened) {
    using Change = std::function<void(const std::string& watched, const std::string& elsewhere)>;
    const struct {
        const char* name;
        Change before;  // while nothing is watched
        Change change;
        std::vector<std::string> told;  // each must come, in this order
    } cases[] = {
        {"create",
         nullptr,
         [](auto& w, auto&) { testing::writeBytes(w + "/new.txt", "new"); },
         {"created new.txt", "changed new.txt"}},
        {"delete",
         [](auto& w, auto&) { testing::writeBytes(w + "/old.txt", "old"); },
         [](auto& w, auto&) { std::filesystem::remove(w + "/old.txt"); },
         {"deleted old.txt"}},
        {"rename in",
         [](auto&, auto& e) { testing::writeBytes(e + "/in.txt", "in"); },
         [](auto& w, auto& e) { std::filesystem::rename(e + "/in.txt", w + "/in.txt"); },
         {"movedTo in.txt"}},
        {"rename out",
         [](auto& w, auto&) { testing::writeBytes(w + "/out.txt", "out"); },
         [](auto& w, auto& e) { std::filesystem::rename(w + "/out.txt", e + "/out.txt"); },
         {"movedFrom out.txt"}},
        {"rename within",
         [](auto& w, auto&) { testing::writeBytes(w + "/a.txt", "a"); },
         [](auto& w, auto&) { std::filesystem::rename(w + "/a.txt", w + "/b.txt"); },
         {"movedFrom a.txt", "movedTo b.txt"}},
        {"write",
         [](auto& w, auto&) { testing::writeBytes(w + "/log.txt", "1"); },
         [](auto& w, auto&) { std::ofstream(w + "/log.txt", std::ios::app) << "2"; },
         {"changed log.txt"}},
        {"modified time set (touch -d)",
         [](auto& w, auto&) { testing::writeBytes(w + "/stamp.txt", "s"); },
         [](auto& w, auto&) { setModified(w + "/stamp.txt", 1'000'000'000); },
         {"attributes stamp.txt"}},
        {"folder deleted",
         nullptr,
         [](auto& w, auto&) { std::filesystem::remove(w); },
         {"folderGone "}},
        {"folder moved away",
         nullptr,
         [](auto& w, auto& e) { std::filesystem::rename(w, e + "/moved"); },
         {"folderGone "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(watched);
        std::filesystem::remove_all(elsewhere);
        SetUp();
        if (c.before) c.before(watched, elsewhere);
        // Declared before the adapter, so that it is destroyed after it and the callback does not
        // outlive its target.
        Recorded recorded;
        InotifyFolderEvents events(port, Said::into(std::make_shared<Said>()));
        // Slot 2 instead of 0, so that an event whose slot was left at zero would be noticed
        // below.
        events.watch(2, watched, recorded.callback());
        ASSERT_THAT(waitForWatchedInodes({inodeOf(watched)}), ElementsAre(inodeOf(watched)));

        c.change(watched, elsewhere);
        // Events come in order, so once the last expected one is here the earlier ones must be
        // too, and a single wait is enough.
        const std::string last = c.told.back();
        const std::vector<FolderEvent> got =
            recorded.waitFor([&](const FolderEvent& event) { return told(event) == last; });
        std::vector<std::string> wanted;  // the expected ones among what came, in order
        // Keeps the first appearance of each expected line and drops the rest, since the kernel
        // may report one write several times. From "created new.txt", "changed new.txt", "changed
        // new.txt" the first two remain, which equals the list of the case.
        for (const std::string& line : toldOf(got))
            if (std::find(c.told.begin(), c.told.end(), line) != c.told.end() &&
                std::find(wanted.begin(), wanted.end(), line) == wanted.end())
                wanted.push_back(line);
        EXPECT_EQ(wanted, c.told);
        for (const FolderEvent& event : got) EXPECT_EQ(event.slot, 2);
        if (std::string(c.name) == "rename within") {
            // Here the number is exact: a rename inside the folder is two events, with nothing
            // before or between them.
            ASSERT_EQ(got.size(), 2u);
            // The kernel gives both halves of a rename the same number and leaves it at zero for
            // other events. A zero would therefore make the comparison below pass without proving
            // a pair.
            EXPECT_NE(got[0].cookie, 0u);
            EXPECT_EQ(got[0].cookie, got[1].cookie) << "one cookie for both halves";
        }
    }
}

TEST_F(InotifyFolderEventsTest, IgnoredNamesAreDroppedAsTheyAreRead) {
    Recorded recorded;
    InotifyFolderEvents events(port, Said::into(std::make_shared<Said>()));
    // The first pattern is in capitals while the file is app.log, so the test also asks that
    // letter case makes no difference.
    events.watch(0, watched, recorded.callback(), std::make_shared<NamePatterns>("*.LOG; ~$*"));
    ASSERT_THAT(waitForWatchedInodes({inodeOf(watched)}), ElementsAre(inodeOf(watched)));

    testing::writeBytes(watched + "/app.log", "1");
    std::ofstream(watched + "/app.log", std::ios::app) << "2";
    testing::writeBytes(watched + "/~$report.docx", "x");
    // The old name is ignored and the new one is not, so one half of the rename is dropped and the
    // other must be told. Names are judged event by event, not per file.
    std::filesystem::rename(watched + "/~$report.docx", watched + "/report.docx");
    std::filesystem::remove(watched + "/app.log");
    // Events come in order: once the last one is here, any of the ignored would be.
    testing::writeBytes(elsewhere + "/last.txt", "x");
    // Moving the file in yields a single event. Writing it in place would give several, and how
    // many have arrived by now would depend on timing.
    std::filesystem::rename(elsewhere + "/last.txt", watched + "/last.txt");
    const std::vector<FolderEvent> got =
        recorded.waitFor([](const FolderEvent& event) { return event.name == "last.txt"; });
    EXPECT_THAT(toldOf(got), ElementsAre("movedTo report.docx", "movedTo last.txt"));
}

TEST_F(InotifyFolderEventsTest, AnOverflowOfTheKernelsQueueIsTold) {
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    int limit = 0;
    // The test has to write more events than the queue holds, so a very large limit would make it
    // run too long, and an unknown one leaves no number to exceed.
    if (!(limitFile >> limit) || limit <= 0 || limit > 1'000'000)
        GTEST_SKIP() << "the kernel's queue length cannot be read";
    Recorded recorded;
    InotifyFolderEvents events(port, Said::into(std::make_shared<Said>()));
    events.watch(1, watched, recorded.callback());
    ASSERT_THAT(waitForWatchedInodes({inodeOf(watched)}), ElementsAre(inodeOf(watched)));

    // Must come before the first write; otherwise the reader could keep emptying the queue while
    // the test fills it.
    recorded.hold(true);  // the reader stays in the callback of the first event
    testing::writeBytes(watched + "/first.txt", "x");
    // Any event will do. Once one is recorded the reader is stuck in the callback, and from then
    // on events pile up in the kernel.
    recorded.waitFor([](const FolderEvent&) { return true; });
    {
        // Events alternate between two names, so the kernel cannot fold them.
        std::ofstream a(watched + "/a.txt"), b(watched + "/b.txt");
        // Makes limit + 1 rounds of two writes. With a limit of 16384 that is 32770 writes, about
        // twice what fits, so the queue overflows even if the reader took some events before it
        // was held.
        for (int i = 0; i <= limit; ++i) {
            a << 'x' << std::flush;
            b << 'x' << std::flush;
        }
    }
    // Released after the block above has closed both files, so that no new change can queue up
    // behind the overflow while the reader catches up.
    recorded.hold(false);
    const std::vector<FolderEvent> got =
        recorded.waitFor([](const FolderEvent& event) { return event.kind == Kind::overflow; });
    ASSERT_FALSE(got.empty());
    // The kernel puts the overflow at the end of a full queue and drops what follows, and the
    // writes are over, so it is the last event.
    EXPECT_EQ(told(got.back()), "overflow ");
    // The kernel's overflow event belongs to no particular watch, so the adapter has to tell it to
    // the watching slot itself.
    EXPECT_EQ(got.back().slot, 1);
}

class InotifyOnFuseTest : public InotifyFolderEventsTest {
  protected:
    // The base must run first: the folder it makes is the one that "held" goes into.
    void SetUp() override {
        InotifyFolderEventsTest::SetUp();
        std::filesystem::create_directory(backing + "/held");
    }
    // The same folder as watched under another name. What lies in it appears again below the mount
    // point, so backing + "/held" is mountPoint + "/held" there.
    const std::string backing = watched;
    const std::string mountPoint = temporary / "mount";
};

TEST_F(InotifyOnFuseTest, AFuseMountGetsNoWatchAndOneLineWithoutBeingAsked) {
    testing::SlowMount mount(backing, mountPoint);
    if (!mount.ok()) GTEST_SKIP() << mount.skipReason();
    ASSERT_TRUE(mount.command("hold /"));  // as a share that stopped answering
    auto said = std::make_shared<Said>();
    InotifyFolderEvents events(port, Said::into(said));

    events.watch(0, mountPoint + "/held", fired.callback());
    // The line arrives although the mount answers nothing, so the decision cannot have waited for
    // an open of the folder.
    EXPECT_THAT(said->waitForLines(1),
                ElementsAre(AllOf(HasSubstr(mountPoint), HasSubstr("network or FUSE"))));
    EXPECT_THAT(testing::watchedInodes(), IsEmpty());
    EXPECT_FALSE(events.tellsChanges(0));
    // Not one request was held since the mount began, so the folder was refused without touching
    // the mount. An attempt that was started and then given up would show here.
    EXPECT_EQ(mount.stats()["held_total"], 0);
}

TEST_F(InotifyOnFuseTest, AnOpenThatHangsHoldsUpNothingAndIsForgottenByUnwatchAll) {
    testing::SlowMount mount(backing, mountPoint, {"hold /held"});
    if (!mount.ok()) GTEST_SKIP() << mount.skipReason();
    // Taken once the mount is up and before the adapter exists, so that the difference later on is
    // the adapter's own threads.
    const std::size_t threadsBefore = threadCount();
    auto said = std::make_shared<Said>();
    // Held by pointer so that the test can destroy the adapter in the middle, while its opener
    // still hangs.
    auto events = std::make_unique<InotifyFolderEvents>(port, Said::into(said));

    // Through a link, the mount table cannot tell the folder is on the mount.
    const std::string link = temporary / "link";
    std::filesystem::create_directory_symlink(mountPoint + "/held", link);
    events->watch(0, link, fired.callback());
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The adapter does not tell when its opener is stuck, so the mount is asked until it reports a
    // held request.
    while (mount.stats()["held"] == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_GT(mount.stats()["held"], 0);

    // The second slot must get its watch and its events while the first folder is still hanging.
    events->watch(1, elsewhere, fired.callback());
    ASSERT_THAT(waitForWatchedInodes({inodeOf(elsewhere)}), ElementsAre(inodeOf(elsewhere)));
    testing::writeBytes(elsewhere + "/new.txt", "x");
    EXPECT_TRUE(fired.waitFor(1));

    events->unwatchAll();
    // The mount is released after this line, so the destructor has to return without waiting for
    // the hanging thread.
    events.reset();
    // Lets the hanging open finish, with the adapter already gone. The thread can then end and be
    // missed in the count below.
    ASSERT_TRUE(mount.command("release /"));
    // Once the thread that opened it has ended, a request still served
    // after unwatchAll would have said why the mount has no watch.
    ASSERT_TRUE(waitForThreadCount(threadsBefore));
    EXPECT_THAT(said->lines(), IsEmpty());
}

// Every spelling of a folder on a share that stopped answering waits for the
// one thread already opening it, and each slot hears the answer in its own
// spelling once the share answers.
TEST_F(InotifyOnFuseTest, OneOpenerServesEverySpellingOfAHungFolder) {
    testing::SlowMount mount(backing, mountPoint, {"hold /held"});
    if (!mount.ok()) GTEST_SKIP() << mount.skipReason();
    const std::size_t threadsBefore = threadCount();
    auto said = std::make_shared<Said>();
    InotifyFolderEvents events(port, Said::into(said));
    // Through a link, the mount table cannot tell the folder is on the mount.
    const std::string link = temporary / "link";
    std::filesystem::create_directory_symlink(mountPoint + "/held", link);

    // Four texts for one folder, given to slots 0 to 3. They differ just in trailing slashes and
    // dots, so comparing the texts as typed would start four openers.
    const std::vector<std::string> spellings = {link, link + "/", link + "/.", link + "//./"};
    for (std::size_t slot = 0; slot < spellings.size(); ++slot)
        events.watch(static_cast<int>(slot), spellings[slot], fired.callback());
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (mount.stats()["held"] == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_GT(mount.stats()["held"], 0);
    EXPECT_EQ(threadCount(), threadsBefore + 2);  // the reader and one opener

    ASSERT_TRUE(mount.command("release /"));
    // The order in which the slots are answered is left open, so the number of lines is checked
    // first and each spelling is then looked for anywhere among them.
    const std::vector<std::string> lines = said->waitForLines(spellings.size());
    ASSERT_EQ(lines.size(), spellings.size());
    // The word after the path matters: the first spelling is the beginning of the others, and
    // without " are" its check would be met by the line of another slot.
    for (std::size_t slot = 0; slot < spellings.size(); ++slot)
        EXPECT_THAT(lines, Contains(AllOf(HasSubstr("changes in " + spellings[slot] + " are"),
                                          HasSubstr("network or FUSE"))));
}

}  // namespace
}  // namespace vestrel
