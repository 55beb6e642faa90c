// The settings between the file, the window and the watch: the window is
// given a value to show and hands back the value it shows.
#include <sys/wait.h>

#include "engine/error.h"
#include "engine/settings.h"
#include "tests/engine/watcher_fixture.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vestrel::testing::readFile;
using vestrel::testing::touch;
using vestrel::testing::WatcherCycle;

class WatcherSettings : public WatcherCycle {
  protected:
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // content is complete before a following start() reads it.
    void writeSettings(const std::string& content) { std::ofstream(settings_) << content; }
    // Saves what the window shows, as Exit does.
    void close() {
        // An empty optional means the callback has not run yet, which an empty string could not
        // tell apart from a save without error.
        std::optional<std::string> saved;
        watcher().close([&](const std::string& error) { saved = error; });
        ASSERT_TRUE(ui_.runUntil([&] { return saved.has_value(); }));
        EXPECT_EQ(*saved, "");
    }
};

// $1E is hexadecimal, 1 * 16 + 14 = 30, and is shown right-aligned in ten characters. AutoStart=7
// counts as on, and the missing Dir2, Dir4 and Dir5 come out as empty slots. On saving, keys
// already in the file keep their place, so Dir2 follows Dir3, and the missing ones are added at
// the end of their section.
TEST_F(WatcherSettings, TheWindowIsGivenTheFilesSettingsAndWhatItHandsBackIsSaved) {
    writeSettings(
        "[Start]\nDir1=/a/\nDir3=/c\n[Opts]\nWav=/s.wav\nNsecs=$1E\nAutoStart=7\n"
        "Ignore=*.tmp\nAlertCommand=cat\n");
    watcher().start();
    EXPECT_EQ(window_.settingsShown, 1);
    Settings expected;
    expected.folders = {"/a/", "", "/c", "", ""};
    expected.soundFile = "/s.wav";
    expected.interval = "        30";
    expected.startAtLogin = true;
    expected.ignore = "*.tmp";
    expected.alertCommand = "cat";
    EXPECT_EQ(window_.settings, expected);

    window_.settings.folders[1] = "/typed";
    window_.settings.interval = "      6x0 ";  // saved as shown, valid or not
    window_.settings.startAtLogin = false;
    close();
    EXPECT_EQ(readFile(settings_),
              "[Start]\nDir1=/a/\nDir3=/c\nDir2=/typed\nDir4=\nDir5=\n[Opts]\nWav=/s.wav\n"
              "Nsecs=      6x0 \nAutoStart=0\nIgnore=*.tmp\nAlertCommand=cat\n");
    EXPECT_EQ(window_.settingsShown, 1) << "saving sets no field";
}

// Read, shown, handed back and written again, a file of the program's keys
// stays byte for byte as it was.
TEST_F(WatcherSettings, AFileOfTheProgramsKeysComesBackUnchanged) {
    // The intervals are already padded to ten characters, because that is the form in which the
    // window gets them and the save writes them back; a bare Nsecs=60 would come back padded and
    // fail the comparison.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"as written by the program",
         "[Start]\nDir1=/srv/in/\nDir2=\nDir3=/two words\nDir4=\nDir5=/five\n[Opts]\n"
         "Wav=/s/alarm.wav\nNsecs=       120\nAutoStart=1\nIgnore=\n"},
        {"names that are not UTF-8",
         "[Start]\nDir1=/srv/caf\xe9\nDir2=/srv/\xff\xfe\x80\nDir3=\nDir4=\nDir5=/\xe9t\xe9\n"
         "[Opts]\nWav=/s/caf\xe9.wav\nNsecs=        60\nAutoStart=0\nIgnore=caf\xe9*\n"},
        {"blanks at the ends, kept in quotes",
         "[Start]\nDir1=\" /srv/lead\"\nDir2=\"/srv/trail  \"\nDir3=\"\t\"\nDir4=\nDir5=\n"
         "[Opts]\nWav=\"/s/alarm.wav \"\nNsecs=        60\nAutoStart=0\nIgnore=\" *.tmp \"\n"},
        {"quotes that are part of the name",
         "[Start]\nDir1=\"\"/srv/q\"\"\nDir2=\"'/srv/s'\"\nDir3='half\nDir4=a \"b\" c\nDir5=\n"
         "[Opts]\nWav=\nNsecs=        60\nAutoStart=0\nIgnore=\n"},
        {"';' lists",
         "[Start]\nDir1=/a\nDir2=\nDir3=\nDir4=\nDir5=\n[Opts]\nWav=\nNsecs=         5\n"
         "AutoStart=0\nIgnore=~$*; *.tmp;;*.part ; .~lock.*#;\n"},
        {"comments, other keys and sections, the alert command",
         "; mine\n[Start]\nDir1=/a\nDir2=\nDir3=\nDir4=\nDir5=\nColour=red\n\n[Opts]\n"
         "AlertCommand=notify-send \"$(head -1)\" \nWav=\nNsecs=       600\nAutoStart=0\n"
         "Ignore=\nFuture=yes\n[Other]\nx=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh window, so that a value left from the previous case cannot stand in for one that
        // start() failed to show.
        window_ = testing::FakeWindow{};
        writeSettings(c.file);
        watcher().start();
        close();
        EXPECT_EQ(readFile(settings_), c.file);
        activate();  // refused or watching, the save is the same
        EXPECT_EQ(readFile(settings_), c.file);
    }
}

// A folder named in Latin-1 is watched under its own bytes, and the file
// keeps them after Activate.
TEST_F(WatcherSettings, AFolderWhoseNameIsNotUtf8IsWatchedAndSavedUnchanged) {
    // The byte E9 before a slash is not valid UTF-8, so a conversion of the path on the way would
    // name another directory or change the saved line.
    const std::string folder = newDirectory("caf\xe9");
    const std::string file = "[Start]\nDir1=" + folder +
                             "\nDir2=\nDir3=\nDir4=\nDir5=\n[Opts]\nWav=\nNsecs=        60\n"
                             "AutoStart=0\nIgnore=\n";
    writeSettings(file);
    watcher().start();
    activate();
    EXPECT_TRUE(watcher().isWatching());
    EXPECT_EQ(readFile(settings_), file);

    touch(folder + "new\xff.txt", 1'000'000'000);
    tick();
    EXPECT_THAT(window_.report, ElementsAre("Added " + folder + "new\xff.txt"));
    ASSERT_EQ(listeners_.alerts.size(), 1u);
    EXPECT_THAT(listeners_.alerts[0].folders, ElementsAre(folder));
}

// No settings file is written and start() is not called, so the path can only come from the
// window's field.
TEST_F(WatcherSettings, TheSoundFileIsTheOneTheWindowShows) {
    const std::string sound = (root_ / "caf\xe9.wav").string();
    touch(sound, 1'000'000'000);
    window_.settings.soundFile = sound;
    watcher().testSound();
    EXPECT_THAT(sound_->played, ElementsAre(sound));
}

// Past the limit, the file is named once at start, read as far as the limit,
// and its saves fail without stopping the watch.
TEST_F(WatcherSettings, ASettingsFileOverTheLimitIsSaidOnceAtStartAndActivationStillWorks) {
    // The real settings stand in the first bytes, within the part that is read. The padding is a
    // single comment line of kMaxSize semicolons, so the file exceeds the limit by head.size() + 1
    // bytes.
    const std::string head = "[Start]\nDir1=" + watched_ + "\n[Opts]\nNsecs=30\n";
    std::string content = head + std::string(IniFile::kMaxSize, ';') + "\n";
    vestrel::testing::writeBytes(settings_.string(), content);
    watcher().start();
    EXPECT_THAT(window_.errors,
                ElementsAre("The settings file " + settings_.string() +
                            " is too large: " + std::to_string(content.size()) +
                            " bytes, more than its limit of 16 MiB. Only its first 16 MiB are "
                            "read, and no setting can be saved in it"));
    EXPECT_EQ(window_.settings.folders[0], watched_);
    EXPECT_EQ(window_.settings.interval, "        30");
    // Cleared so that the next check on errors sees only what activation adds: the failed save,
    // without a second message about the size.
    window_.errors.clear();

    touch(watched_ + "old.txt", 1'000'000'000);
    activate();
    EXPECT_THAT(window_.errors, ElementsAre("Unable to write to " + settings_.string()));
    EXPECT_EQ(watcher().baseline().count(), 1u);
    // The 30 from the file reaches the timer as 30 * 1000 milliseconds, although the save failed.
    EXPECT_EQ(timer_.interval, 30'000);
    EXPECT_TRUE(timer_.enabled);
    EXPECT_TRUE(window_.trayActive);
    EXPECT_TRUE(readFile(settings_) == content);
}

TEST_F(WatcherSettings, StartRemovesWhatAKilledSaveLeftBehind) {
    // Produces a process id that no longer belongs to a running process: the child leaves at once
    // through _exit, without running exit handlers or flushing buffers copied from the parent, and
    // waitpid reaps it. Until then a zombie would still hold the id.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The name carries a process id, here that of the child that has ended, so the file stands for
    // a save that nobody will finish.
    const fs::path leftover = root_ / (".vestrel.INI.tmp-" + std::to_string(gone) + "-0");
    vestrel::testing::writeBytes(leftover.string(), "[Start]\nDir1=/half");
    watcher().start();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_THAT(window_.errors, IsEmpty());
}

}  // namespace
}  // namespace vestrel
