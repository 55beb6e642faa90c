/*
 * Compares directory scans with a plain loop of readdir and fstatat over the same real folder,
 * line by line and in order. The fixture fills a temporary folder with 3008 entries, and two
 * helpers bring both sides to the same tuple of path, stamp, size and nanosecond time. The tests
 * vary what surrounds a scan: the lister, a failing entry, ignored names, an earlier snapshot
 * whose path bytes are shared, and a thread of its own. The folder must stay as it is between a
 * scan and its serial listing, or the two would differ for reasons outside the scan.
 */
#include "engine/directory_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/name_patterns.h"
#include "engine/stamp.h"
#include "platform/posix_directory_lister.h"
#include "platform/thread_work_port.h"
#include "tests/support/controlled_lister.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using Line = std::tuple<std::string, std::int32_t, std::uint64_t, std::int64_t>;

// The one-at-a-time listing every scan must give exactly: readdir order,
// fstatat on the directory, entries gone in between left out.
std::vector<Line> serialListing(const std::string& directory) {
    // A folder that cannot be opened gives no lines; the first test checks for 3008 so that two
    // empty lists cannot pass as equal.
    std::vector<Line> lines;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return lines;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW describes the link itself, so the dangling symlink gives a line.
        // Following it would fail and leave the list one short.
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. The LL keeps the
        // product 64 bits wide even where time_t is narrower.
        lines.emplace_back(directory + "/" + name, dosStamp(info.st_mtim.tv_sec),
                           static_cast<std::uint64_t>(info.st_size),
                           info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec);
    }
    closedir(dir);
    return lines;
}

std::vector<Line> addedLines(const Snapshot& snapshot) {
    std::vector<Line> lines;
    for (std::size_t k = 0; k < snapshot.count(); ++k) {
        const Snapshot::Line line = snapshot.added(k);
        lines.emplace_back(std::string(line.path), line.stamp, line.detail.size,
                           line.detail.modifiedNanoseconds);
    }
    return lines;
}

class DirectoryScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A tab, a line feed, bytes that are not UTF-8 and outer blanks must come through as they
        // are. The content is the name, so the size is the name's length.
        const std::vector<std::string> odd = {"tab\there",           "new\nline",
                                              "bad\xff\xfe-utf8",    "caf\xc3\xa9",
                                              std::string(200, 'L'), " space "};
        for (const std::string& name : odd) testing::writeBytes(directory_ / name, name);
        // Sizes go round from 0 to 6 bytes, f8 holding one, so details paired with a neighbour's
        // path would show.
        for (int i = 0; i < 3000; ++i)
            testing::writeBytes(directory_ / ("f" + std::to_string(i)), std::string(i % 7, 'x'));
        fs::create_directory(directory_ / "sub");
        // With this link the folder holds 6 odd names, 3000 numbered files, one subfolder and one
        // link: 3008 entries.
        fs::create_symlink("nowhere", directory_ / "dangling");
    }

    testing::TemporaryDirectory directory_;
    std::shared_ptr<ThreadWorkPort> port_ = std::make_shared<ThreadWorkPort>();
};

TEST_F(DirectoryScanTest, ManyInFlightGiveExactlyTheLinesOfTheSerialListing) {
    const std::vector<Line> expected = serialListing(directory_.path());
    ASSERT_EQ(expected.size(), 3008u);

    PosixDirectoryLister local;
    testing::ControlledLister remote;
    remote.pretendRemote();
    // Both listers must give the same lines in the same order, so completing out of order may not
    // show in the result. The casts give the list one element type.
    for (DirectoryLister* lister :
         {static_cast<DirectoryLister*>(&local), static_cast<DirectoryLister*>(&remote)}) {
        const auto scan = DirectoryScan::runHere(*port_, *lister, directory_.path());
        EXPECT_TRUE(scan->status().ok());
        EXPECT_EQ(addedLines(scan->lines()), expected);
        EXPECT_EQ(scan->examined(), expected.size());
    }
}

TEST_F(DirectoryScanTest, AnEntryThatCannotBeExaminedFailsTheScanWithTheSystemsWords) {
    testing::ControlledLister lister;
    lister.pretendRemote();
    lister.failEntry(directory_.path(), "f1500", "Input/output error");
    const auto scan = DirectoryScan::runHere(*port_, lister, directory_.path());
    EXPECT_EQ(scan->status().kind, ListStatus::Kind::failed);
    EXPECT_EQ(scan->status().reason, "Input/output error");
    // The entry that failed has no line, so the count must fall short of 3008; how far short is
    // left open.
    EXPECT_LT(scan->lines().count(), 3008u);
}

TEST_F(DirectoryScanTest, IgnoredNamesAreNeitherExaminedNorListed) {
    testing::ControlledLister lister;
    // The patterns differ in case from the names on disk, down to the two-byte accented letter,
    // and the question mark stands for the t before ab.
    const auto ignore = std::make_shared<const NamePatterns>("F1*; ?ab\there; CAF\xc3\x89");
    const auto scan = DirectoryScan::runHere(*port_, lister, directory_.path(), ignore);
    ASSERT_TRUE(scan->status().ok());

    std::vector<Line> expected;
    for (const Line& line : serialListing(directory_.path())) {
        const std::string name = fs::path(std::get<0>(line)).filename();
        const bool ignored = name.starts_with("f1") || name == "tab\there" || name == "caf\xc3\xa9";
        if (!ignored) expected.push_back(line);
    }
    // The names that start with f1 are f1 itself, 10 of two digits, 100 of three and 1000 of four,
    // 1111 together; the other two patterns match one name each.
    ASSERT_EQ(expected.size(), 3008u - 1111u - 2u);
    EXPECT_EQ(addedLines(scan->lines()), expected);
    // A missing line alone could mean that the entry was examined and then dropped. A count of 0
    // rules that out, and the 1 for f2 shows that the counter works.
    for (const char* name : {"f1", "f1500", "tab\there", "caf\xc3\xa9"})
        EXPECT_EQ(lister.stats(directory_.path(), name), 0) << name;
    EXPECT_EQ(lister.stats(directory_.path(), "f2"), 1);
}

// A scan that shares the path bytes of an earlier one gives the lines it would
// give alone, whatever happened between the two, and they outlive the earlier.
TEST_F(DirectoryScanTest, SharingAnEarlierScansPathsGivesTheSameLines) {
    PosixDirectoryLister lister;
    testing::TemporaryDirectory other;
    testing::writeBytes(other / "f1", "elsewhere");
    const std::string folder = directory_.path();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string earlierFolder;
    };
    // The cases run in this order on one folder that is not reset, so the renames also meet the
    // files the case before them added.
    const Case cases[] = {
        {"unchanged", [] {}, folder},
        {"entries added, deleted and rewritten",
         [&] {
             for (int i = 100; i < 140; ++i) fs::remove(directory_ / ("f" + std::to_string(i)));
             for (int i = 0; i < 30; ++i)
                 testing::writeBytes(directory_ / ("new" + std::to_string(i)), "n");
             testing::writeBytes(directory_ / "f7", "longer than before");
         },
         folder},
        {"every entry renamed",
         [&] {
             for (const auto& entry : fs::directory_iterator(directory_.path()))
                 fs::rename(entry.path(), entry.path().string() + ".moved");
         },
         folder},
        {"another folder's lines", [] {}, other.path()},
    };
    for (const Case& c : cases) {
        auto earlier = std::make_shared<Snapshot>();
        {
            const auto first = DirectoryScan::runHere(*port_, lister, c.earlierFolder);
            earlier->addFrom(first->lines(), 0, first->lines().count());
        }
        // This line makes the snapshot one longer than the range handed over, so a scan that
        // ignored the range's end would be reading a path from another folder.
        earlier->add("/elsewhere/after", 1);  // beyond the range given
        c.change();
        // Read after the change, so it holds whatever names the renaming loop left behind.
        const std::vector<Line> expected = serialListing(folder);
        const LineRange range{0, earlier->count() - 1};
        const auto scan = DirectoryScan::runHere(*port_, lister, folder, nullptr, {earlier, range});
        // The earlier snapshot is emptied, filled with 20000 other paths and let go before the
        // lines are compared. A scan that merely pointed into it would now show z's or freed
        // memory.
        earlier->clear();
        for (int i = 0; i < 20000; ++i) earlier->add(std::string(60, 'z'), i);
        earlier.reset();
        EXPECT_EQ(addedLines(scan->lines()), expected) << c.what;
    }
}

TEST_F(DirectoryScanTest, AScanOnItsOwnThreadSaysWhenItIsDone) {
    auto lister = std::make_shared<PosixDirectoryLister>();
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    const auto scan = DirectoryScan::start(port_, lister, directory_.path(), nullptr, [&] {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    // The flag is read and written under the mutex, and the wait tests it first, so a scan that is
    // done before the wait begins is not missed.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [&] { return finished; }));
    EXPECT_TRUE(scan->finished());
    EXPECT_EQ(scan->lines().count(), 3008u);
}

}  // namespace
}  // namespace vestrel
