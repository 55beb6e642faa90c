/*
 * Exercises LoadFiles on real directories, whose entries become lines of path, tab and stamp in a
 * sorted Snapshot. The fixture supplies a private root, a fixed time zone and explicit file times,
 * so the expected stamps do not depend on the machine. Substitute listers stand in where a test
 * must count calls or make a listing break off. The last tests go to the real lister directly, for
 * its status and its release of descriptors.
 */
#include "tests/support/load_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "engine/snapshot_diff.h"
#include "engine/stamp.h"
#include "platform/posix_directory_lister.h"
#include "tests/support/change_records.h"
#include "tests/support/controlled_lister.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Reads the lines in the snapshot's own order, so comparing the result checks sorting as well as
// content.
Lines linesOf(const Snapshot& snapshot) {
    Lines lines;
    for (std::size_t i = 0; i < snapshot.count(); ++i) lines.push_back(snapshot.line(i));
    return lines;
}

// A fresh directory under the system's temporary directory, removed afterwards,
// with files whose times are set explicitly.
class LoadFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in this buffer, which therefore holds the real
        // directory name afterwards.
        std::string pattern = (fs::temp_directory_path() / "vestrel-load-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ")) savedTz_ = old;
        // Stamps are made from local time, so the zone is fixed: one hour ahead of UTC, two in
        // summer. tzset makes the C library take it up.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        fs::remove_all(root_);
        if (savedTz_)
            setenv("TZ", savedTz_->c_str(), 1);
        else
            unsetenv("TZ");
        // Needed again after the variable is put back, or later tests in this process could go on
        // with the fixture's zone.
        tzset();
    }

    // 15 June 1997 14:30:46 summer time, stamp 584020951.
    static constexpr std::time_t kJune1997 = 866377846;

    std::string dir(const std::string& name) {
        fs::path path = root_ / name;
        fs::create_directories(path);
        return path.string();
    }
    static void touch(const std::string& path, std::time_t when) {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << path;
        close(fd);
        setTime(path, when);
    }
    static void setTime(const std::string& path, std::time_t when) {
        // Sets access and modification time alike. Not following links gives a link its own time
        // and lets a dangling one be stamped at all.
        timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    // Gets the stamp from dosStamp itself, so a few tests also compare with the literal 584020951
    // to anchor it.
    static std::string line(const std::string& path, std::time_t when) {
        return path + "\t" + std::to_string(dosStamp(when));
    }

    fs::path root_;
    PosixDirectoryLister lister_;
    Snapshot snapshot_;

  private:
    // Stays empty when TZ was not set, so that TearDown removes the variable instead of setting it
    // to an empty text.
    std::optional<std::string> savedTz_;
};

TEST_F(LoadFilesTest, ListsEveryEntryButDotAndDotDotWithItsOwnTime) {
    std::string d = dir("data");
    touch(d + "/report.doc", kJune1997);
    touch(d + "/.hidden", kJune1997 + 2);
    fs::create_directory(d + "/Sub");
    touch(d + "/Sub/inner", kJune1997);  // one level only
    // Has to come after inner is created, since adding an entry updates the directory's
    // modification time.
    setTime(d + "/Sub", kJune1997 + 4);
    touch(d + "/target", kJune1997 + 6);
    fs::create_symlink("target", d + "/link");
    setTime(d + "/link", kJune1997 + 8);
    fs::create_symlink("nowhere", d + "/dangling");
    setTime(d + "/dangling", kJune1997 + 10);

    LoadFiles(d, snapshot_, lister_);
    // Sub stands between report.doc and target because order ignores case; by bytes the capital
    // would come first. Both links appear with their own times, and inner is absent.
    EXPECT_EQ(linesOf(snapshot_),
              (Lines{line(d + "/.hidden", kJune1997 + 2), line(d + "/dangling", kJune1997 + 10),
                     line(d + "/link", kJune1997 + 8), d + "/report.doc\t584020951",
                     line(d + "/Sub", kJune1997 + 4), line(d + "/target", kJune1997 + 6)}));
}

TEST_F(LoadFilesTest, EmptyDirectoryAndUnlistableSlotsAddNothing) {
    std::string empty = dir("empty");
    // Resolves to plain-file directly under the root, which leaves the empty directory empty.
    touch(empty + "/../plain-file", kJune1997);
    // A NUL must not cut the text short to the listable directory before it.
    const std::string withNul = root_.string() + std::string("\0/x", 3);
    // The snapshot is shared by all the slots, so a count of 0 at the end also covers the earlier
    // ones.
    for (const std::string& slot : {empty, root_.string() + "/plain-file",
                                    root_.string() + "/missing", std::string("   "), withNul}) {
        LoadFiles(slot, snapshot_, lister_);
        EXPECT_EQ(snapshot_.count(), 0u) << slot;
    }
}

TEST_F(LoadFilesTest, EmptySlotOpensNoListing) {
    // Counts attempts to open. An unchanged snapshot would not be enough, as a failed open adds no
    // lines either.
    struct CountingLister : DirectoryLister {
        int calls = 0;
        std::unique_ptr<OpenDirectory> open(const std::string&, ListStatus& status) override {
            ++calls;
            status = ListStatus::missing();
            return nullptr;
        }
    } counting;
    LoadFiles("", snapshot_, counting);
    EXPECT_EQ(counting.calls, 0);
}

TEST_F(LoadFilesTest, TrailingSlashGivesTheSameLinesAndTwoSlotsGiveEachLineTwice) {
    std::string d = dir("data");
    touch(d + "/a", kJune1997);
    touch(d + "/B", kJune1997);
    LoadFiles(d, snapshot_, lister_);
    LoadFiles(d + "/", snapshot_, lister_);
    std::string a = line(d + "/a", kJune1997), b = line(d + "/B", kJune1997);
    // The slash must not be doubled in the paths, or the pairs would differ. Duplicates are kept,
    // and a comes before B although its byte value is higher.
    EXPECT_EQ(linesOf(snapshot_), (Lines{a, a, b, b}));
}

TEST_F(LoadFilesTest, NeverClearsAndMixesSlotsIntoOneOrder) {
    std::string one = dir("one"), two = dir("two");
    touch(one + "/z", kJune1997);
    touch(two + "/y", kJune1997);
    // Stands for lines from an earlier load. The slots are then loaded in reverse of their sorted
    // order, so merely appending would fail the comparison.
    snapshot_.add(root_.string() + "/0-existing", 1);
    LoadFiles(two, snapshot_, lister_);
    LoadFiles(one, snapshot_, lister_);
    EXPECT_EQ(linesOf(snapshot_),
              (Lines{root_.string() + "/0-existing\t1", line(one + "/z", kJune1997),
                     line(two + "/y", kJune1997)}));
}

TEST_F(LoadFilesTest, RelativeSlotGivesRelativePaths) {
    std::string d = dir("rel");
    touch(d + "/f", kJune1997);
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    fs::path previous = fs::current_path();
    fs::current_path(root_);
    LoadFiles("rel", snapshot_, lister_);
    fs::current_path(previous);
    EXPECT_EQ(linesOf(snapshot_), (Lines{"rel/f\t584020951"}));
}

TEST_F(LoadFilesTest, OddNamesStayWhole) {
    std::string d = dir("odd");
    const std::string names[] = {"tab\there", "new\nline", "bad-\xFF", "bad-\xFE", "Foo", "FOO"};
    for (const std::string& name : names) touch(d + "/" + name, kJune1997);
    LoadFiles(d, snapshot_, lister_);
    // Needs a file system that tells case apart, as Foo and FOO must exist side by side. The two
    // damaged names differ in a single byte that is not valid UTF-8, and each name must be found
    // exactly once.
    ASSERT_EQ(snapshot_.count(), std::size(names));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < snapshot_.count(); ++i) paths.emplace_back(snapshot_.path(i));
    for (const std::string& name : names)
        EXPECT_EQ(std::count(paths.begin(), paths.end(), d + "/" + name), 1) << name;
}

TEST_F(LoadFilesTest, CaseTwinsOnDiskAreNeverMistakenForEachOther) {
    ChangeRecords report;
    std::string d = dir("twins");
    for (const char* name : {"Foo", "FOO", "foo", "other"}) touch(d + "/" + name, kJune1997);
    Snapshot scan;
    LoadFiles(d, snapshot_, lister_);
    LoadFiles(d, scan, lister_);
    EXPECT_FALSE(reportDifferences(snapshot_, scan, report));

    // A rename keeps the modification time, so fOo still carries the stamp of foo and is reported
    // as renamed. FOO keeps its name and gets a stamp one higher, so it is reported as modified.
    fs::rename(d + "/foo", d + "/fOo");
    setTime(d + "/FOO", kJune1997 + 2);
    // LoadFiles only adds, so without this the old lines would remain beside the new ones.
    scan.clear();
    LoadFiles(d, scan, lister_);
    EXPECT_TRUE(reportDifferences(snapshot_, scan, report));
    // FOO and foo are equal but for case: among each other they stand in byte order.
    std::vector<std::string> expected = {"Modified " + d + "/FOO",
                                         "Renamed " + d + "/foo to " + d + "/fOo"};
    EXPECT_EQ(testing::reportLinesOf(report), expected);
}

TEST_F(LoadFilesTest, FullSnapshotStopsTheDirectoryAndKeepsTheLinesBefore) {
    std::string d = dir("many");
    for (int i = 0; i < 5; ++i) touch(d + "/f" + std::to_string(i), kJune1997);
    // Room for three lines against five files, so the fourth insertion throws. The directory's own
    // order is not fixed, so the test checks only how many lines were kept and that they are
    // sorted.
    Snapshot small(3);
    try {
        LoadFiles(d, small, lister_);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Unable to insert a line");
    }
    ASSERT_EQ(small.count(), 3u);
    EXPECT_LT(small.line(0), small.line(1));
    EXPECT_LT(small.line(1), small.line(2));
}

TEST_F(LoadFilesTest, ListingThatFailsHalfwaySaysSoAndKeepsWhatItGave) {
    std::string d = dir("half");
    for (const char* name : {"a", "b", "c", "d"}) touch(d + "/" + name, kJune1997);
    testing::ControlledLister half;
    // Two names are delivered before the failure, hence the two lines kept below. The failure
    // comes back as a status with its reason, not as an exception.
    half.failReading(d, 2, "Input/output error");
    const ListStatus status = LoadFiles(d, snapshot_, half);
    EXPECT_EQ(status.kind, ListStatus::Kind::failed);
    EXPECT_EQ(status.reason, "Input/output error");
    EXPECT_EQ(snapshot_.count(), 2u);
}

TEST_F(LoadFilesTest, ListerTellsAMissingDirectoryFromOneThatCannotBeRead) {
    std::string locked = dir("locked");
    touch(root_.string() + "/plain-file", kJune1997);
    // A path that exists but is not a directory also counts as missing; only the reason tells the
    // two apart.
    const struct {
        std::string slot;
        ListStatus::Kind kind;
        const char* reason;
    } cases[] = {
        {root_.string() + "/missing", ListStatus::Kind::missing, "No such file or directory"},
        {root_.string() + "/plain-file", ListStatus::Kind::missing, "Not a directory"},
        {dir("fine"), ListStatus::Kind::ok, ""},
    };
    for (const auto& c : cases) {
        ListStatus status;
        auto opened = lister_.open(c.slot, status);
        EXPECT_EQ(status.kind, c.kind) << c.slot;
        EXPECT_EQ(status.reason, c.reason) << c.slot;
        EXPECT_EQ(opened != nullptr, c.kind == ListStatus::Kind::ok) << c.slot;
    }
}

TEST_F(LoadFilesTest, ListerClosesTheDirectoryAlsoWhenTheSinkThrows) {
    std::string d = dir("data");
    touch(d + "/a", kJune1997);
    auto openDescriptors = [] {
        // The iterator has a descriptor of its own open while counting, but that is so in both
        // counts and cancels out.
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    auto before = openDescriptors();
    {
        ListStatus status;
        auto opened = lister_.open(d, status);
        ASSERT_TRUE(opened);
        // The exception has to pass out through readNames. The listing is destroyed at the end of
        // this block, so the second count must come after it.
        EXPECT_THROW(opened->readNames([](std::string_view) { throw std::runtime_error("x"); }),
                     std::runtime_error);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace vestrel
