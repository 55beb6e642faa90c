/*
 * Checks when TranscodedCopies reuses a converted sound, when it makes a new one and which files
 * it removes from its folder. The tests write source files into a temporary directory, ask copyOf
 * for the copy's path and then look at the names, inodes and sound data they find. Ages are set
 * through modification times instead of waiting, so the order of use is exact.
 */
#include "platform/transcoded_copies.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "engine/error.h"
#include "tests/platform/test_sounds.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using ::testing::StartsWith;

// Differs from the 16-bit format expected of a copy, so a file merely duplicated would show.
constexpr int kWav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;

// The names in a folder.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Answers 0 when the file cannot be examined.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Sets a file's modification time to `secondsAgo` before now.
void age(const std::string& path, int secondsAgo) {
    // The first entry is the access time, the second the modification time.
    const timespec when[2] = {{std::time(nullptr) - secondsAgo, 0},
                              {std::time(nullptr) - secondsAgo, 0}};
    // ASSERT_EQ needs a function returning void, and a failure leaves only this one: the calling
    // test runs on, marked as failed.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, 0), 0) << path;
}

// Members are built in the order they are declared: folder_ takes its path from dir_, and copies_
// reads folder_ through its function, so dir_ must stay first and copies_ last.
class TranscodedCopiesTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(folder_); }

    std::string tone(const std::string& name, double seconds = 0.2) {
        const std::string path = dir_ / name;
        // EXPECT rather than ASSERT, which cannot leave a function that returns a value.
        EXPECT_TRUE(testing::writeTone(path, kWav24, 1, 8000, seconds));
        return path;
    }

    testing::TemporaryDirectory dir_;
    const std::string folder_ = dir_ / "copies";
    TranscodedCopies copies_{[this] { return folder_; }};
};

TEST_F(TranscodedCopiesTest, AnUnchangedFileReusesItsPrivateCopy) {
    const std::string source = tone("alarm.wav");
    const std::string copy = copies_.copyOf(source);

    EXPECT_EQ(std::filesystem::path(copy).parent_path(), folder_);
    const auto sound = testing::readSound(copy);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 0.2 s at 8000 frames a second.
    EXPECT_EQ(sound->info.frames, 1600);
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600);

    // A copy made again would come under a new inode by its rename.
    EXPECT_EQ(copies_.copyOf(source), copy);
    EXPECT_EQ(inodeOf(copy), inodeOf(copies_.copyOf(source)));
    // Neither a second copy nor a partial file stays beside the first.
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{nameOf(copy)});
}

// How a file changes between two alarms.
struct Change {
    const char* name;
    std::function<std::string(const std::string& path)> apply;  // answers the new path
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class TranscodedCopiesChange : public TranscodedCopiesTest,
                               public ::testing::WithParamInterface<Change> {};

TEST_P(TranscodedCopiesChange, GivesANewCopyOfTheNewSound) {
    const std::string source = tone("alarm.wav");
    // Moved well into the past, so that writing the file again gives a different modification time
    // however coarse the file system's clock is.
    age(source, 100);
    const std::string before = copies_.copyOf(source);

    const std::string changed = GetParam().apply(source);
    const std::string after = copies_.copyOf(changed);

    EXPECT_NE(after, before);
    const auto now = testing::readSound(changed);
    const auto copy = testing::readSound(after);
    ASSERT_TRUE(now && copy);
    EXPECT_EQ(copy->info.frames, now->info.frames);
    // The frame count alone would miss a stale copy in SameSizeNewTime, where both sounds have
    // 1600 frames; there the rate tells them apart, 16000 against 8000.
    EXPECT_EQ(copy->info.samplerate, now->info.samplerate);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TranscodedCopiesChange,
    ::testing::Values(Change{"LongerSound",
                             [](const std::string& path) {
                                 testing::writeTone(path, kWav24, 1, 8000, 0.5);
                                 return path;
                             }},
                      // The same size: only the modification time tells the new sound.
                      Change{"SameSizeNewTime",
                             [](const std::string& path) {
                                 // 0.1 s at 16000 gives 1600 frames, just as 0.2 s at 8000 did.
                                 testing::writeTone(path, kWav24, 1, 16000, 0.1);
                                 return path;
                             }},
                      Change{"OtherPath",
                             [](const std::string& path) {
                                 const std::string other = path + ".moved.wav";
                                 // A rename keeps the size and modification time, so only the path
                                 // differs.
                                 std::filesystem::rename(path, other);
                                 return other;
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranscodedCopiesTest, KeepsOnlyTheMostRecentlyUsedCopies) {
    static_assert(kKeptCopies == 3, "the steps below fill the folder to three copies");
    const std::string first = copies_.copyOf(tone("1.wav", 0.1));
    const std::string second = copies_.copyOf(tone("2.wav", 0.2));
    const std::string third = copies_.copyOf(tone("3.wav", 0.3));
    // The copies are aged, not their sources: 300, 200 and 100 seconds make the first the oldest.
    age(first, 300);
    age(second, 200);
    age(third, 100);
    EXPECT_EQ(copies_.copyOf(dir_ / "1.wav"), first);  // used again: the most recent now

    // One copy too many, so one must go. The first was just used again, which leaves the second,
    // at 200 seconds, as the oldest; removal by order of creation would take the first instead.
    const std::string fourth = copies_.copyOf(tone("4.wav", 0.4));

    EXPECT_EQ(namesIn(folder_),
              (std::set<std::string>{nameOf(first), nameOf(third), nameOf(fourth)}));
}

TEST_F(TranscodedCopiesTest, RemovesAbandonedPartialCopiesButNoOtherFiles) {
    testing::writeBytes(folder_ + "/.partial-Abc123", "left by a crash");
    age(folder_ + "/.partial-Abc123", 600);
    testing::writeBytes(folder_ + "/.partial-Def456", "being written");
    // As old as the abandoned partial copy, so age alone must not decide what is removed.
    testing::writeBytes(folder_ + "/notes.txt", "not ours");
    age(folder_ + "/notes.txt", 600);

    const std::string copy = copies_.copyOf(tone("alarm.wav"));

    EXPECT_EQ(namesIn(folder_),
              (std::set<std::string>{nameOf(copy), ".partial-Def456", "notes.txt"}));
}

TEST_F(TranscodedCopiesTest, AFileThatCannotBeDecodedLeavesNothingBehind) {
    testing::writeBytes(dir_ / "notes.txt", "this is no sound file\n");
    try {
        copies_.copyOf(dir_ / "notes.txt");
        // Reached only when copyOf returns instead of throwing.
        ADD_FAILURE() << "a text file was converted";
    } catch (const Error& error) {
        EXPECT_THAT(error.what(), StartsWith("cannot decode: "));
    }
    EXPECT_TRUE(namesIn(folder_).empty());
}

}  // namespace
}  // namespace vestrel
