#include "platform/program_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/executable_directory.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

// This test program's folder is the build's, which an ordinary user other
// than its owner may not write: the environment then decides.
TEST(ProgramSettings, AnUnwritableExecutableFolderSendsThemWhereTheEnvironmentSays) {
    const std::string answer = testing::runUnprivileged([] {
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
    });
    if (answer.starts_with("<skip>")) GTEST_SKIP() << answer;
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
