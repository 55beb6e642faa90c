#include "platform/alert_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/report_lines.h"
#include "platform/posix_file_system.h"
#include "tests/support/fakes.h"
#include "tests/support/file_test_support.h"
#include "tests/support/slow_mount.h"

namespace vestrel {
namespace {

using testing::readBytes;
using testing::TemporaryDirectory;
using testing::writeBytes;

// A settings file of the user's own holding the command, and what the
// command runner says; commands run from a thread of their own as in the program.
class AlertCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { setCommand("true"); }

    void setCommand(const std::string& command, mode_t mode = 0600) {
        writeBytes(settings, "[Opts]\nWav=\nAlertCommand=" + command + "\n");
        ::chmod(settings.c_str(), mode);
    }

    std::shared_ptr<const ReportLines> report(const std::vector<std::string>& lines) {
        auto result = std::make_shared<ReportLines>();
        for (const std::string& line : lines) result->append(line);
        return result;
    }

    // Raises an alert and waits until the command it started has ended.
    void alertAndWait(const std::shared_ptr<const ReportLines>& lines) {
        command.alertRaised({dir.path()}, lines);
        waitIdle();
    }

    void waitIdle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (command.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(command.running()) << "the alert command did not end";
    }

    std::vector<std::string> told() {
        std::lock_guard lock(mutex);
        return messages;
    }

    TemporaryDirectory dir;
    std::string settings = dir / "vestrel.INI";
    std::shared_ptr<PosixFileSystem> fs = std::make_shared<PosixFileSystem>();
    testing::InlineExecutor inlineWorker;
    std::mutex mutex;
    std::vector<std::string> messages;
    AlertCommand command{settings, fs,
                         AlertCommand::Options{&inlineWorker, [this](const std::string& line) {
                                                   std::lock_guard lock(mutex);
                                                   messages.push_back(line);
                                               }}};
};

TEST_F(AlertCommandTest, GetsTheLinesOnItsInputAndTheirNumberInItsEnvironment) {
    const std::string out = dir / "out";
    setCommand("cat > '" + out + "'; printf %s \"$VESTREL_CHANGES\" > '" + out + ".count'");
    alertAndWait(report({"Added /w/a, \"b\"", "Deleted /w/$(touch x)", "Modified /w/c"}));
    EXPECT_EQ(readBytes(out), "Added /w/a, \"b\"\nDeleted /w/$(touch x)\nModified /w/c\n");
    EXPECT_EQ(readBytes(out + ".count"), "3");
    EXPECT_TRUE(told().empty());
}

// A name cannot add a line the command would take for a change of its own,
// nor reach a terminal the command writes to.
TEST_F(AlertCommandTest, ANameWithControlsGivesOneEscapedLine) {
    const std::string out = dir / "out";
    setCommand("cat > '" + out + "'");
    alertAndWait(report({"Added /w/x\nDeleted /srv/payroll.db", "Added /w/\x1b]0;t\x07\xff\\n",
                         "Modified /w/caf\xc3\xa9"}));
    EXPECT_EQ(readBytes(out),
              "Added /w/x\\nDeleted /srv/payroll.db\n"
              "Added /w/\\x1b]0;t\\x07\\xff\\\\n\n"
              "Modified /w/caf\xc3\xa9\n");
}

// The exact names, UTF-8 or not, for a script that needs them; the file is
// the user's alone while the command runs, and gone once it has ended.
TEST_F(AlertCommandTest, RecordsFileHoldsTheExactNamesWhileTheCommandRuns) {
    const std::string out = dir / "out";
    setCommand("cat \"$VESTREL_RECORDS\" > '" + out + "'; stat -c %a \"$VESTREL_RECORDS\" > '" +
               out + ".mode'; printf %s \"$VESTREL_RECORDS\" > '" + out + ".path'");
    alertAndWait(report({"Added /w/x\nDeleted /srv/payroll.db", "Deleted /w/caf\xe9"}));
    EXPECT_EQ(readBytes(out),
              "{\"kind\":\"Added\",\"path\":\"/w/x\\u000aDeleted /srv/payroll.db\"}\n"
              "{\"kind\":\"Deleted\",\"path_base64\":\"L3cvY2Fm6Q==\"}\n");
    EXPECT_EQ(readBytes(out + ".mode"), "600\n");
    const std::string path = readBytes(out + ".path");
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(std::ifstream(path).good()) << path;
    EXPECT_TRUE(told().empty());
}

// Cut at 1023 characters, this command would run only its first, harmless part.
TEST_F(AlertCommandTest, ALongCommandRunsWhole) {
    const std::string out = dir / "out";
    setCommand(": " + std::string(3000, 'x') + "; echo whole > '" + out + "'");
    alertAndWait(report({"Added /w/a"}));
    EXPECT_EQ(readBytes(out), "whole\n");
}

TEST_F(AlertCommandTest, IsNotStartedAgainWhileItRuns) {
    const std::string log = dir / "log";
    const std::string gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Each run leaves a line and then waits for the test to open the gate.
    setCommand("echo run >> '" + log + "'; read x < '" + gate + "'");
    command.alertRaised({}, report({"Added /w/a"}));
    ASSERT_TRUE(command.running());
    command.alertRaised({}, report({"Added /w/b"}));
    EXPECT_EQ(told(), std::vector<std::string>{
                          "vestrel: the alert command is still running; not started again"});
    std::ofstream(gate) << "go\n";
    waitIdle();
    EXPECT_EQ(readBytes(log), "run\n");

    command.alertRaised({}, report({"Added /w/c"}));  // ended: it runs again
    std::ofstream(gate) << "go\n";
    waitIdle();
    EXPECT_EQ(readBytes(log), "run\nrun\n");
}

TEST_F(AlertCommandTest, ASettingsFileOthersMayWriteRunsNothing) {
    const std::string out = dir / "out";
    for (const mode_t mode : {0620, 0602}) {
        messages.clear();
        setCommand("touch '" + out + "'", mode);
        alertAndWait(report({"Added /w/a"}));
        EXPECT_FALSE(std::ifstream(out).good()) << std::oct << mode;
        EXPECT_EQ(told(),
                  std::vector<std::string>{"vestrel: the alert command was not run: " + settings +
                                           " can be written by group or others"});
    }
}

// Root gives the file away; an ordinary user reads it on a share that shows
// it as another user's (a user namespace cannot fake that: its other users'
// files are none the test could have written).
TEST_F(AlertCommandTest, ASettingsFileOfAnotherUserRunsNothing) {
    const std::string out = dir / "out";
    TemporaryDirectory shared;
    writeBytes(shared / "vestrel.INI", "[Opts]\nWav=\nAlertCommand=touch '" + out + "'\n");
    ::chmod((shared / "vestrel.INI").c_str(), 0600);
    std::optional<testing::SlowMount> share;
    std::string path = shared / "vestrel.INI";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    } else {
        share.emplace(shared.path(), dir / "share",
                      std::vector<std::string>{"owner /vestrel.INI 65534"});
        if (!share->ok()) GTEST_SKIP() << share->skipReason();
        path = share->mountPoint() + "/vestrel.INI";
    }
    AlertCommand another{path, fs,
                         AlertCommand::Options{&inlineWorker, [this](const std::string& line) {
                                                   std::lock_guard lock(mutex);
                                                   messages.push_back(line);
                                               }}};
    another.alertRaised({dir.path()}, report({"Added /w/a"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (another.running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(std::ifstream(out).good());
    EXPECT_EQ(told(), std::vector<std::string>{"vestrel: the alert command was not run: " + path +
                                               " belongs to another user"});
}

TEST_F(AlertCommandTest, NoCommandSetRunsNothingAndSaysNothing) {
    writeBytes(settings, "[Opts]\nWav=\n");
    ::chmod(settings.c_str(), 0666);  // not even a careless file is mentioned
    alertAndWait(report({"Added /w/a"}));
    ::unlink(settings.c_str());
    alertAndWait(report({"Added /w/a"}));
    EXPECT_TRUE(told().empty());
}

// A large report to a command that never reads it: the writer meets a closed
// pipe, and the program must not die of SIGPIPE.
TEST_F(AlertCommandTest, ACommandThatReadsNothingEndsQuietly) {
    auto lines = std::make_shared<ReportLines>();
    for (int i = 0; i < 100000; ++i)
        lines->append("Added /w/some/long/enough/name/" + std::to_string(i));
    setCommand("exit 0");
    alertAndWait(lines);
    EXPECT_TRUE(told().empty());
}

TEST_F(AlertCommandTest, AFailureIsToldOnce) {
    setCommand("exit 3");
    alertAndWait(report({"Added /w/a"}));
    alertAndWait(report({"Added /w/b"}));
    EXPECT_EQ(told(), std::vector<std::string>{"vestrel: the alert command failed: exit status 3"});
}

}  // namespace
}  // namespace vestrel
