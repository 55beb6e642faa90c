// Saves of the settings file under faults that only real processes and real
// mounts give: a process killed in the middle of a save, a full file system.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/error.h"
#include "engine/ini_file.h"
#include "platform/posix_file_system.h"
#include "tests/support/file_test_support.h"
#include "tests/support/user_namespace.h"

namespace vestrel {
namespace {

using testing::readBytes;
using testing::TemporaryDirectory;

// The nine keys a save writes, in the order it writes them.
std::vector<IniValue> settingsNumbered(int number, std::size_t ignoreLength) {
    // The number marks every value, so two numbers give files that differ throughout: 1 gives
    // /srv/share1/slot1, 101 seconds and AutoStart on, 2 gives /srv/share2/slot1, 102 and
    // AutoStart off.
    std::vector<IniValue> values;
    for (int slot = 1; slot <= 5; ++slot) {
        values.push_back({"Start", "Dir" + std::to_string(slot),
                          "/srv/share" + std::to_string(number) + "/slot" + std::to_string(slot)});
    }
    values.push_back({"Opts", "Wav", "/sounds/" + std::to_string(number) + ".wav"});
    values.push_back({"Opts", "Nsecs", "       " + std::to_string(100 + number)});
    values.push_back({"Opts", "AutoStart", iniBoolText(number % 2 == 1)});
    // Whole patterns are added until the length is reached: "*.t1;" has 5 characters, so a length
    // of 2000 takes 400 of them.
    std::string ignore;
    while (ignore.size() < ignoreLength) ignore += "*.t" + std::to_string(number) + ";";
    values.push_back({"Opts", "Ignore", ignore});
    return values;
}

// Goes by the start of the name alone, so the settings file itself and the fillers are not
// counted.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".vestrel.INI.tmp-")) found.push_back(name);
    }
    return found;
}

// Where a saving process stands, in memory it shares with the test.
struct SaveProgress {
    // The values index the stages array of the kill test, so a further stage needs a larger array
    // there.
    enum Stage : int { starting, between, preparing, replacing };
    std::atomic<int> stage{starting};
    std::atomic<int> saves{0};
};

// The real file system, telling the shared progress when a replacement runs.
class MarkingFileSystem final : public testing::FaultyFileSystem {
  public:
    explicit MarkingFileSystem(SaveProgress& progress) : progress_(progress) {}
    // Marks the stage on both sides of the real replacement, so a kill that lands inside it is
    // counted as replacing. Afterwards the stage is preparing again until writeValues() has
    // returned and saveUntilKilled() sets between.
    bool replaceAtomically(const std::string& path, std::string_view content) override {
        progress_.stage = SaveProgress::replacing;
        const bool replaced = FaultyFileSystem::replaceAtomically(path, content);
        progress_.stage = SaveProgress::preparing;
        return replaced;
    }

  private:
    // Refers to the shared mapping, so the last stage stored can still be read once this process
    // is dead.
    SaveProgress& progress_;
};

// Saves the two settings in turn, for ever, until killed.
[[noreturn]] void saveUntilKilled(const std::string& path, SaveProgress& progress,
                                  const std::vector<IniValue>& first,
                                  const std::vector<IniValue>& second) {
    MarkingFileSystem fs(progress);
    IniFile ini(path, fs);
    for (int turn = 0;; ++turn) {
        progress.stage = SaveProgress::preparing;
        ini.writeValues(turn % 2 == 0 ? first : second);
        progress.stage = SaveProgress::between;
        // Counted only after writeValues() has returned; a save cut short by the kill is not among
        // them.
        ++progress.saves;
    }
}

// Each round forks a saver, kills it after a random delay and compares the file with the two
// contents read beforehand. A file that matches neither byte for byte counts as mixed.
TEST(SettingsSaveFaults, KilledAtRandomPointsOf200SavesTheFileIsTheOldOrTheNew) {
    TemporaryDirectory dir;
    const std::string path = dir / "vestrel.INI";
    const std::vector<IniValue> oldSettings = settingsNumbered(1, 2000);
    const std::vector<IniValue> newSettings = settingsNumbered(2, 40000);
    PosixFileSystem fs;
    IniFile ini(path, fs);
    ini.writeValues(oldSettings);
    const std::string oldContent = readBytes(path);
    ini.writeValues(newSettings);
    const std::string newContent = readBytes(path);
    // Saves alternate between exactly two files; four of them set the pace.
    const auto started = std::chrono::steady_clock::now();
    // The file holds the new settings here, so each turn replaces the whole content. The
    // comparison also proves that the same settings give the same bytes again, on which the check
    // after each kill rests.
    for (int save = 0; save < 4; ++save) {
        ini.writeValues(save % 2 == 0 ? oldSettings : newSettings);
        ASSERT_EQ(readBytes(path), save % 2 == 0 ? oldContent : newContent);
    }
    const auto fourSaves = std::chrono::steady_clock::now() - started;

    // MAP_SHARED keeps one copy of this memory across fork(). With a private mapping the saver's
    // stores would stay its own, and the test would wait for ever for the stage to leave starting.
    auto* progress = static_cast<SaveProgress*>(::mmap(
        nullptr, sizeof(SaveProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(progress, MAP_FAILED);
    // The fixed seed repeats the random numbers, but the delays still depend on the pace just
    // measured, so the kills land elsewhere from run to run.
    std::mt19937 random(2024);
    // Up to about four saves' time after the saving began: most kills land in a save.
    std::uniform_int_distribution<long> delayNs(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(fourSaves).count());
    int stages[4] = {}, oldFiles = 0, newFiles = 0, leftovers = 0, savesDone = 0;
    constexpr int kKills = 200;
    for (int kill = 0; kill < kKills; ++kill) {
        // Must happen before the fork: with the stage left by the last kill, the wait below would
        // end before the new saver had begun.
        new (progress) SaveProgress();
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) saveUntilKilled(path, *progress, newSettings, oldSettings);
        while (progress->stage == SaveProgress::starting) std::this_thread::yield();
        // The delay starts once the saver has left starting, so the time the fork takes does not
        // use it up.
        std::this_thread::sleep_for(std::chrono::nanoseconds(delayNs(random)));
        ASSERT_EQ(::kill(saver, SIGKILL), 0);
        int status = 0;
        // Once the saver is reaped nothing writes the file or the progress any more, so both can
        // be read at rest.
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saver failed";
        ++stages[progress->stage];
        savesDone += progress->saves;

        const std::string content = readBytes(path);
        ASSERT_TRUE(content == oldContent || content == newContent)
            << "kill " << kill << " left a mixed file of " << content.size() << " bytes";
        // The conditional yields the chosen counter itself, not a copy, so the increment reaches
        // it.
        ++(content == oldContent ? oldFiles : newFiles);
        // The next start removes what the killed save left.
        leftovers += static_cast<int>(temporariesIn(dir.path()).size());
        // Also empties the folder for the next round, so that leftovers counts the files of one
        // kill at a time. The checks after it make sure that the settings file is left as it was.
        IniFile(path, fs).removeLeftovers();
        ASSERT_TRUE(temporariesIn(dir.path()).empty());
        ASSERT_TRUE(readBytes(path) == content);
    }
    ::munmap(progress, sizeof(SaveProgress));
    // The figures depend on the machine and its load, so they are printed and not tested.
    std::cout << "[ figures  ] " << kKills << " kills: " << stages[SaveProgress::replacing]
              << " while the file was replaced, " << stages[SaveProgress::preparing]
              << " while the new content was made, " << stages[SaveProgress::between]
              << " between saves; " << savesDone << " saves completed; " << oldFiles
              << " left the old file, " << newFiles << " the new; " << leftovers
              << " temporary files left, all removed\n";
}

// Fills the file system the folder lies on to the last byte.
void fill(const std::string& folder) {
    // Each block is flushed, because a full file system shows only when the buffer is written out;
    // the failed stream then ends the loop.
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    // Takes byte by byte what was too small for another block of 4096.
    std::ofstream last(folder + "/filler-last", std::ios::binary);
    while (last.put('f') && last.flush()) {
    }
}

TEST(SettingsSaveFaults, AFullFileSystemRefusesTheSaveAndKeepsTheOldFile) {
    TemporaryDirectory dir;
    // The tmpfs is mounted over this folder, so filling it leaves the rest of the temporary
    // directory's file system alone.
    const std::string folder = dir / "settings";
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/vestrel.INI";
    const std::string outcome = testing::runInOwnMounts([&] {
        // 64 KiB hold the old file, with its list of 2000 characters, beside a new one with 40000,
        // so it is the filler that makes the save fail.
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            return std::string("<skip> cannot mount a tmpfs: ") + std::strerror(errno);
        PosixFileSystem fs;
        IniFile ini(path, fs);
        ini.writeValues(settingsNumbered(1, 2000));
        const std::string before = readBytes(path);
        fill(folder);
        std::string result;
        try {
            ini.writeValues(settingsNumbered(2, 40000));
            result = "saved";
        } catch (const Error& e) {
            result = e.what();
        }
        // Findings are gathered in one string, since that is what the callback hands back; the
        // test compares them all at the end.
        result += readBytes(path) == before ? "|old file intact" : "|old file changed";
        result += "|" + std::to_string(temporariesIn(folder).size()) + " temporary files";
        // With room again, the same save goes through.
        std::filesystem::remove(folder + "/filler");
        // The small second filler is still there; removing the large one gives room enough.
        ini.writeValues(settingsNumbered(2, 40000));
        result += "|" + ini.readString("Opts", "Nsecs", "");
        return result;
    });
    if (outcome.starts_with("<skip>")) GTEST_SKIP() << outcome.substr(7);
    // 102 is 100 + 2, the Nsecs of the second settings, read back without the blanks it was
    // written with.
    EXPECT_EQ(outcome, "Unable to write to " + path + "|old file intact|0 temporary files|102");
}

}  // namespace
}  // namespace vestrel
