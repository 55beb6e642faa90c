#include "platform/program_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/executable_directory.h"
#include "tests/support/file_test_support.h"
#include "tests/support/user_namespace.h"

namespace vestrel {
namespace {

// The environment decides where this test program's folder may not be
// written: as root, the program runs as nobody, who may not write the
// build's folder; as an ordinary user, in a user namespace where that folder
// is read-only.
TEST(ProgramSettings, AnUnwritableExecutableFolderSendsThemWhereTheEnvironmentSays) {
    const auto paths = [] {
        if (::access(executableDirectory().c_str(), W_OK) == 0)
            return std::string("<skip> this user may write the test's own folder");
        std::string paths;
        ::setenv("HOME", "/home/someone", 1);
        ::setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
        paths += programSettingsFilePath() + ";";
        ::setenv("XDG_CONFIG_HOME", "config", 1);
        paths += programSettingsFilePath() + ";";
        ::unsetenv("XDG_CONFIG_HOME");
        paths += programSettingsFilePath() + ";";
        return paths;
    };
    const std::string answer =
        ::geteuid() == 0 ? testing::runUnprivileged(paths) : testing::runInUserNamespace([&] {
            const std::string failed = testing::makeReadOnly(executableDirectory());
            return failed.empty() ? paths() : "<skip> needs root: " + failed;
        });
    if (answer.starts_with("<skip>")) GTEST_SKIP() << answer.substr(7);
    EXPECT_EQ(answer,
              "/elsewhere/config/vestrel/vestrel.INI;/home/someone/.config/vestrel/vestrel.INI;"
              "/home/someone/.config/vestrel/vestrel.INI;");
}

TEST(ProgramSettings, AWritableExecutableFolderKeepsThemThere) {
    if (::access(executableDirectory().c_str(), W_OK) != 0)
        GTEST_SKIP() << "this user may not write the test's own folder";
    EXPECT_EQ(programSettingsFilePath(), executableDirectory() + "vestrel.INI");
}

}  // namespace
}  // namespace vestrel
