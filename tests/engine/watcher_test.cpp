#include "engine/watcher.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/error.h"
#include "platform/posix_directory_lister.h"
#include "tests/support/fakes.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vestrel::testing::FakeWindow;
using vestrel::testing::ManualTimer;
using vestrel::testing::RecordingSound;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void touch(const fs::path& path, std::time_t mtime) {
    std::ofstream(path).put('x');
    timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// Throws like a snapshot that refuses a line, for one directory.
class RefusingLister : public DirectoryLister {
  public:
    explicit RefusingLister(DirectoryLister& real) : real_(real) {}
    std::string refuse;
    void list(const std::string& directory, const EntrySink& sink) override {
        if (directory == refuse) throw Error("Unable to insert a line");
        real_.list(directory, sink);
    }

  private:
    DirectoryLister& real_;
};

class WatcherCycle : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_ / "watched");
        watched_ = (root_ / "watched").string() + "/";
        settings_ = root_ / "vestrel.INI";
        timer_.log = &window_;
        sound_.log = &window_;
    }

    Watcher& watcher() {
        if (!watcher_)
            watcher_ = std::make_unique<Watcher>(
                Watcher::Ports{window_, timer_, sound_, lister_, fileSystem_}, settings_.string());
        return *watcher_;
    }

    vestrel::testing::TemporaryDirectory temporary_;
    fs::path root_{temporary_.path()};
    std::string watched_;
    fs::path settings_;
    FakeWindow window_;
    ManualTimer timer_;
    RecordingSound sound_;
    PosixDirectoryLister realLister_;
    RefusingLister lister_{realLister_};
    PosixFileSystem fileSystem_;
    std::unique_ptr<Watcher> watcher_;
};

TEST_F(WatcherCycle, ActivationSavesTakesBaselineStartsTimerShowsTrayAndHides) {
    touch(watched_ + "old.txt", 1'000'000'000);
    window_.slotTexts[0] = watched_;
    window_.report = {"stale line"};

    watcher().btActivateClick();

    EXPECT_EQ(readFile(settings_),
              "[Start]\nDir1=" + watched_ +
                  "\nDir2=\nDir3=\nDir4=\nDir5=\n[Opts]\nWav=\nNsecs=        60\nAutoStart=0\n");
    EXPECT_THAT(window_.report, IsEmpty());
    ASSERT_EQ(watcher().baseline().count(), 1u);
    EXPECT_EQ(watcher().baseline().path(0), watched_ + "old.txt");
    EXPECT_EQ(timer_.interval, 60'000);
    EXPECT_TRUE(timer_.enabled);
    EXPECT_TRUE(window_.trayActive);
    EXPECT_FALSE(window_.visible);
    EXPECT_THAT(window_.calls,
                ElementsAre("clearReport", "timerOn", "setTrayActive", "hideWindow"));
}

TEST_F(WatcherCycle, OneTickReportsEveryChangeAndRaisesTheAlertInOrder) {
    touch(watched_ + "deleted.txt", 1'000'000'000);
    touch(watched_ + "modified.txt", 1'000'000'000);
    window_.slotTexts[4] = watched_;
    window_.wav = (root_ / "missing.wav").string();
    watcher().btActivateClick();
    window_.calls.clear();

    fs::remove(watched_ + "deleted.txt");
    touch(watched_ + "modified.txt", 1'100'000'000);
    touch(watched_ + "added.txt", 1'000'000'000);
    watcher().Timer1Timer();

    EXPECT_THAT(window_.report, ElementsAre("Deleted " + watched_ + "deleted.txt",
                                            "Modified " + watched_ + "modified.txt",
                                            "Added " + watched_ + "added.txt"));
    EXPECT_THAT(window_.calls,
                ElementsAre("stayOnTop", "caption Reactivate", "setNormalState", "showInFront",
                            "timerOff", "sound", "panelTop", "panelLeft", "panelVisible"));
    EXPECT_THAT(sound_.played, ElementsAre("<warning>"));
    EXPECT_EQ(window_.panelTop, 2);
    EXPECT_EQ(window_.panelLeft, 2);
    EXPECT_TRUE(window_.visible);
    EXPECT_TRUE(window_.trayActive);
    EXPECT_FALSE(timer_.enabled);
}

TEST_F(WatcherCycle, TickWithoutDifferenceChangesNothing) {
    touch(watched_ + "same.txt", 1'000'000'000);
    window_.slotTexts[0] = watched_;
    watcher().btActivateClick();
    window_.calls.clear();

    // Written again within the same two-second step: not a change.
    touch(watched_ + "same.txt", 1'000'000'001);
    watcher().Timer1Timer();

    EXPECT_THAT(window_.calls, IsEmpty());
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_TRUE(timer_.enabled);
    EXPECT_FALSE(window_.visible);
}

TEST_F(WatcherCycle, ReactivateEmptiesTheReportAndTakesTheChangesIntoTheBaseline) {
    window_.slotTexts[0] = watched_;
    watcher().btActivateClick();
    touch(watched_ + "first.txt", 1'000'000'000);
    watcher().Timer1Timer();
    ASSERT_THAT(window_.report, ElementsAre("Added " + watched_ + "first.txt"));

    watcher().btActivateClick();
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_FALSE(window_.visible);
    EXPECT_TRUE(window_.panelVisible);
    EXPECT_EQ(window_.activateCaption, "Reactivate");
    EXPECT_EQ(timer_.starts, 2);

    touch(watched_ + "second.txt", 1'000'000'000);
    watcher().Timer1Timer();
    EXPECT_THAT(window_.report, ElementsAre("Added " + watched_ + "second.txt"));
}

TEST_F(WatcherCycle, BlankSlotsRefuseActivationWithTheMessageAndNothingElse) {
    for (std::string blank : {"", " ", "\r\n", "\b", " \b\r\n  "}) {
        SCOPED_TRACE(::testing::PrintToString(blank));
        window_ = FakeWindow{};
        window_.slotTexts.fill(blank);
        window_.report = {"kept"};
        watcher().btActivateClick();
        EXPECT_THAT(window_.messages,
                    ElementsAre("You didn't select any directories.  Vestrel will not be "
                                "activated."));
        EXPECT_THAT(window_.report, ElementsAre("kept"));
        EXPECT_THAT(window_.calls, IsEmpty());
        EXPECT_FALSE(timer_.enabled);
        EXPECT_FALSE(fs::exists(settings_));
    }
}

TEST_F(WatcherCycle, ATabOrALaterSlotCountsAsFilled) {
    EXPECT_FALSE(isBlankChar('\t'));
    EXPECT_FALSE(isBlank("\xC2\xA0"));  // non-breaking space
    window_.slotTexts = {"", " ", "\r", "\b", "\t"};
    watcher().btActivateClick();
    EXPECT_THAT(window_.messages, IsEmpty());
    EXPECT_TRUE(timer_.enabled);
    EXPECT_EQ(watcher().baseline().count(), 0u);
}

TEST_F(WatcherCycle, IntervalSetsThePeriodOrIsRefusedBeforeAnythingChanges) {
    struct Case {
        std::string shown;
        int period;  // 0: refused
        std::string error;
    };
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
        fs::remove(settings_);
        window_.slotTexts[0] = watched_;
        window_.interval = c.shown;
        window_.report = {"kept"};
        watcher().btActivateClick();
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
    settings_ = root_ / "no such dir" / "vestrel.INI";
    window_.slotTexts[0] = watched_;
    window_.report = {"old"};
    try {
        watcher().btActivateClick();
        FAIL() << "activation should fail";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + settings_.string());
    }
    EXPECT_THAT(window_.report, IsEmpty());
    EXPECT_FALSE(timer_.enabled);
    EXPECT_FALSE(window_.trayActive);
    EXPECT_TRUE(window_.visible);
    EXPECT_THROW(watcher().FormClose(), Error);
}

TEST_F(WatcherCycle, ARefusedLineDuringActivationLeavesTheWatchUnstarted) {
    window_.slotTexts[0] = watched_;
    lister_.refuse = watched_;
    EXPECT_THROW(watcher().btActivateClick(), Error);
    EXPECT_TRUE(fs::exists(settings_));
    EXPECT_FALSE(timer_.enabled);
    EXPECT_FALSE(window_.trayActive);
    EXPECT_TRUE(window_.visible);
}

TEST_F(WatcherCycle, AFailingTickStopsTheWatchAndShowsTheWindowOnce) {
    window_.slotTexts[0] = watched_;
    watcher().btActivateClick();
    window_.setStayOnTop(true);  // as left by an earlier alert
    window_.calls.clear();

    lister_.refuse = watched_;
    try {
        watcher().Timer1Timer();
        FAIL() << "the tick should report its error";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to insert a line");
    }
    EXPECT_FALSE(timer_.enabled);
    EXPECT_FALSE(window_.stayOnTop);
    EXPECT_TRUE(window_.visible);
    EXPECT_TRUE(window_.trayActive);
    EXPECT_EQ(window_.activateCaption, "Activate");
    EXPECT_FALSE(window_.panelVisible);
}

TEST_F(WatcherCycle, FormCreateLoadsTheSettingsAndReportsABadInterval) {
    std::ofstream(settings_) << "[Start]\nDir1=/a/\n[Opts]\nWav=/s.wav\nNsecs=abc\nAutoStart=1\n";
    window_.interval = "";
    try {
        watcher().FormCreate();
        FAIL() << "a bad interval should be reported";
    } catch (const Error& error) {
        EXPECT_EQ(std::string(error.what()), "Value is not valid for this field type");
    }
    EXPECT_EQ(window_.slotTexts[0], "/a/");
    EXPECT_EQ(window_.wav, "/s.wav");
    EXPECT_EQ(window_.interval, "        60");
    EXPECT_FALSE(window_.autoStart);
}

TEST_F(WatcherCycle, WatchesFromActivationToTheAlertOrAFailedScan) {
    window_.slotTexts[0] = watched_;
    EXPECT_FALSE(watcher().isWatching()) << "setting up";
    watcher().btActivateClick();
    EXPECT_TRUE(watcher().isWatching()) << "activated";
    watcher().Timer1Timer();
    EXPECT_TRUE(watcher().isWatching()) << "after a tick without change";

    touch(watched_ + "added.txt", 1'000'000'000);
    watcher().Timer1Timer();
    EXPECT_FALSE(watcher().isWatching()) << "alerted";

    watcher().btActivateClick();
    EXPECT_TRUE(watcher().isWatching()) << "reactivated";
    lister_.refuse = watched_;
    EXPECT_THROW(watcher().Timer1Timer(), Error);
    EXPECT_FALSE(watcher().isWatching()) << "after a failed scan";
}

}  // namespace
}  // namespace vestrel
