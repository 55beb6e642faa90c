#include "platform/alert_command.h"
#include "platform/thread_work_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_file_system.h"
#include "tests/support/change_records.h"
#include "tests/support/fakes.h"
#include "tests/support/file_test_support.h"
#include "tests/support/refused_thread_starts.h"
#include "tests/support/slow_mount.h"

namespace vestrel {
namespace {

using testing::readBytes;

// A record views its path: use it within the expression that stores it.
ChangeRecord added(std::string_view path) {
    return testing::change(ReportLineKind::added, path);
}
ChangeRecord deleted(std::string_view path) {
    return testing::change(ReportLineKind::deleted, path);
}
ChangeRecord modified(std::string_view path) {
    return testing::change(ReportLineKind::modified, path);
}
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

    std::shared_ptr<const ChangeRecords> report(std::initializer_list<ChangeRecord> records) {
        return testing::changes(records);
    }

    // Raises an alert and waits until the command it started has ended.
    void alertAndWait(const std::shared_ptr<const ChangeRecords>& lines) {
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
    std::shared_ptr<ThreadWorkPort> port = std::make_shared<ThreadWorkPort>();
    testing::InlineExecutor inlineWorker;
    std::mutex mutex;
    std::vector<std::string> messages;
    AlertCommand command{settings, fs, port,
                         AlertCommand::Options{&inlineWorker, [this](const std::string& line) {
                                                   std::lock_guard lock(mutex);
                                                   messages.push_back(line);
                                               }}};
};

TEST_F(AlertCommandTest, GetsTheLinesOnItsInputAndTheirNumberInItsEnvironment) {
    const std::string out = dir / "out";
    setCommand("cat > '" + out + "'; printf %s \"$VESTREL_CHANGES\" > '" + out + ".count'");
    alertAndWait(report({added("/w/a, \"b\""), deleted("/w/$(touch x)"), modified("/w/c")}));
    EXPECT_EQ(readBytes(out), "Added /w/a, \"b\"\nDeleted /w/$(touch x)\nModified /w/c\n");
    EXPECT_EQ(readBytes(out + ".count"), "3");
    EXPECT_TRUE(told().empty());
}

// A name cannot add a line the command would take for a change of its own,
// nor reach a terminal the command writes to.
TEST_F(AlertCommandTest, ANameWithControlsGivesOneEscapedLine) {
    const std::string out = dir / "out";
    setCommand("cat > '" + out + "'");
    alertAndWait(report({added("/w/x\nDeleted /srv/payroll.db"), added("/w/\x1b]0;t\x07\xff\\n"),
                         modified("/w/caf\xc3\xa9")}));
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
    alertAndWait(report({added("/w/x\nDeleted /srv/payroll.db"), deleted("/w/caf\xe9")}));
    EXPECT_EQ(readBytes(out),
              "{\"kind\":\"Added\",\"path\":\"/w/x\\u000aDeleted /srv/payroll.db\",\"slot\":1}\n"
              "{\"kind\":\"Deleted\",\"path_base64\":\"L3cvY2Fm6Q==\",\"slot\":1}\n");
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
    alertAndWait(report({added("/w/a")}));
    EXPECT_EQ(readBytes(out), "whole\n");
}

TEST_F(AlertCommandTest, IsNotStartedAgainWhileItRuns) {
    const std::string log = dir / "log";
    const std::string gate = dir / "gate";
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Each run leaves a line and then waits for the test to open the gate.
    setCommand("echo run >> '" + log + "'; read x < '" + gate + "'");
    command.alertRaised({}, report({added("/w/a")}));
    ASSERT_TRUE(command.running());
    command.alertRaised({}, report({added("/w/b")}));
    EXPECT_EQ(told(), std::vector<std::string>{
                          "vestrel: the alert command is still running; not started again"});
    std::ofstream(gate) << "go\n";
    waitIdle();
    EXPECT_EQ(readBytes(log), "run\n");

    command.alertRaised({}, report({added("/w/c")}));  // ended: it runs again
    std::ofstream(gate) << "go\n";
    waitIdle();
    EXPECT_EQ(readBytes(log), "run\nrun\n");
}

// Where the settings file lies and what it is decide whether its command
// runs; each case is a run of the program of its own.
TEST_F(AlertCommandTest, OnlyAFileOfTheUsersOwnInAFolderNoOneElseMayWriteRuns) {
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        enum { file, linkToFile, folderLink } layout;
        const char* refusal;  // what the refused path is told; "" when it runs
    };
    const Case cases[] = {
        {"the user's own", 0700, 0600, Case::file, ""},
        {"readable by all", 0755, 0644, Case::file, ""},
        {"file writable by group", 0700, 0620, Case::file,
         "<file> can be written by group or others"},
        {"file writable by others", 0700, 0602, Case::file,
         "<file> can be written by group or others"},
        {"folder writable by group", 0770, 0600, Case::file,
         "<folder> can be written by group or others"},
        {"folder writable by others", 0707, 0600, Case::file,
         "<folder> can be written by group or others"},
        {"sticky folder writable by all", 01777, 0600, Case::file, ""},
        {"a symbolic link to a file of the user's own", 0700, 0600, Case::linkToFile,
         "<file> is a symbolic link"},
        {"a folder that is a symbolic link", 0700, 0600, Case::folderLink,
         "<folder> is a symbolic link"},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string real = dir / std::to_string(++number);
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        const std::string out = real + "/out";
        const std::string text = "[Opts]\nAlertCommand=touch '" + out + "'\n";
        std::string folder = real;
        std::string path = real + "/vestrel.INI";
        if (c.layout == Case::linkToFile) {
            writeBytes(real + "/elsewhere.INI", text);
            ::chmod((real + "/elsewhere.INI").c_str(), c.fileMode);
            ASSERT_EQ(::symlink("elsewhere.INI", path.c_str()), 0);
        } else {
            writeBytes(path, text);
            ::chmod(path.c_str(), c.fileMode);
        }
        if (c.layout == Case::folderLink) {
            folder = real + "-link";
            path = folder + "/vestrel.INI";
            ASSERT_EQ(::symlink(real.c_str(), folder.c_str()), 0);
        }
        ::chmod(real.c_str(), c.folderMode);

        std::vector<std::string> said;
        AlertCommand alone{path, fs, port,
                           AlertCommand::Options{&inlineWorker, [&](const std::string& line) {
                                                     said.push_back(line);
                                                 }}};
        alone.alertRaised({}, report({added("/w/a")}));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (alone.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string refusal = c.refusal;
        if (refusal.starts_with("<file>")) refusal.replace(0, 6, path);
        if (refusal.starts_with("<folder>")) refusal.replace(0, 8, folder);
        EXPECT_EQ(std::ifstream(out).good(), refusal.empty()) << c.what;
        EXPECT_EQ(said, refusal.empty()
                            ? std::vector<std::string>{}
                            : std::vector<std::string>{"vestrel: the alert command was not run: " +
                                                       refusal})
            << c.what;
        ::chmod(real.c_str(), 0700);
    }
}

// At every alert of a long run the same refusal would fill the log.
TEST_F(AlertCommandTest, EachRefusalIsToldOnce) {
    const std::string out = dir / "out";
    setCommand("touch '" + out + "'", 0660);
    alertAndWait(report({added("/w/a")}));
    alertAndWait(report({added("/w/b")}));
    ::chmod(settings.c_str(), 0600);
    ::chmod(dir.path().c_str(), 0770);  // another reason: told in its turn
    alertAndWait(report({added("/w/c")}));
    alertAndWait(report({added("/w/d")}));
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_FALSE(std::ifstream(out).good());
    const std::string notRun = "vestrel: the alert command was not run: ";
    EXPECT_EQ(told(), (std::vector<std::string>{
                          notRun + settings + " can be written by group or others",
                          notRun + dir.path() + " can be written by group or others"}));
    alertAndWait(report({added("/w/e")}));
    EXPECT_TRUE(std::ifstream(out).good());
}

// The command that runs is the value the program itself reads from the file,
// by the same rules: the first [Opts], its first AlertCommand, blanks around dropped.
TEST_F(AlertCommandTest, TheCommandIsTheValueTheSettingsHold) {
    const std::string out = dir / "out";
    writeBytes(settings, "; AlertCommand=echo comment > '" + out + "'\r\n[ opts ]\r\n" +
                             "alertcommand = echo first > '" + out + "' \r\n" +
                             "AlertCommand=echo second > '" + out + "'\r\n[Opts]\r\n" +
                             "AlertCommand=echo third > '" + out + "'\r\n");
    alertAndWait(report({added("/w/a")}));
    EXPECT_EQ(readBytes(out), "first\n");
    EXPECT_TRUE(told().empty());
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
    AlertCommand another{path, fs, port,
                         AlertCommand::Options{&inlineWorker, [this](const std::string& line) {
                                                   std::lock_guard lock(mutex);
                                                   messages.push_back(line);
                                               }}};
    another.alertRaised({dir.path()}, report({added("/w/a")}));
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
    alertAndWait(report({added("/w/a")}));
    ::unlink(settings.c_str());
    alertAndWait(report({added("/w/a")}));
    EXPECT_TRUE(told().empty());
}

// A large report to a command that never reads it: the writer meets a closed
// pipe, and the program must not die of SIGPIPE.
TEST_F(AlertCommandTest, ACommandThatReadsNothingEndsQuietly) {
    auto lines = std::make_shared<ChangeRecords>();
    for (int i = 0; i < 100000; ++i)
        lines->add(added("/w/some/long/enough/name/" + std::to_string(i)));
    setCommand("exit 0");
    alertAndWait(lines);
    EXPECT_TRUE(told().empty());
}

// Before the program ends: a report larger than a pipe holds is written
// whole once the command reads it, and a command that does not read holds
// the end no longer than its deadline.
TEST_F(AlertCommandTest, FinishInputWaitsForTheReportUpToItsDeadline) {
    auto lines = std::make_shared<ChangeRecords>();
    for (int i = 0; i < 50000; ++i)
        lines->add(added("/w/some/long/enough/name/" + std::to_string(i)));
    const std::string started = dir / "started";
    const std::string out = dir / "out";
    struct Case {
        std::string command;
        std::chrono::milliseconds deadline;
        bool finished;
    } cases[] = {
        {"sleep 0.3; : > '" + started + "'; cat > '" + out + "'", std::chrono::seconds(20), true},
        {"sleep 2", std::chrono::milliseconds(200), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        setCommand(c.command);
        command.alertRaised({dir.path()}, lines);
        EXPECT_EQ(command.finishInput(std::chrono::steady_clock::now() + c.deadline), c.finished);
        // The command cannot have had its whole input before it began to read.
        if (c.finished) {
            EXPECT_TRUE(std::filesystem::exists(started));
        }
        waitIdle();
    }
    const std::string received = readBytes(out);
    EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), 50000);
}

TEST_F(AlertCommandTest, AFailureIsToldOnce) {
    setCommand("exit 3");
    alertAndWait(report({added("/w/a")}));
    alertAndWait(report({added("/w/b")}));
    EXPECT_EQ(told(), std::vector<std::string>{"vestrel: the alert command failed: exit status 3"});
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The thread that starts and feeds the command comes first: without it no
// child is started and no pipe opened, so none can be left behind.
TEST_F(AlertCommandTest, WithoutAThreadForItTheCommandIsNotRunAndTheProgramGoesOn) {
    const std::string out = dir / "out";
    setCommand("touch '" + out + "'");
    const std::size_t descriptorsBefore = openDescriptors();
    {
        testing::RefusedThreadStarts refused;
        command.alertRaised({dir.path()}, report({added("/w/a")}));
        EXPECT_FALSE(command.running());
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    EXPECT_FALSE(std::ifstream(out).good());
    EXPECT_EQ(told(), std::vector<std::string>{
                          "vestrel: the alert command was not run: no thread could be started "
                          "for it (Resource temporarily unavailable)"});

    alertAndWait(report({added("/w/b")}));  // threads again: it runs
    EXPECT_TRUE(std::ifstream(out).good());
}

}  // namespace
}  // namespace vestrel
