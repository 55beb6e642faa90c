#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/alert_command_setting.h"
#include "platform/posix_file_system.h"
#include "tests/support/file_test_support.h"

namespace vestrel {
namespace {

using testing::writeBytes;

// The push address, which may hold a token, is judged as the alert command
// is: only a file no one else may write lends it, and a refusal says why.
TEST(GuardedSettingTest, ThePushAddressComesOnlyFromAFileNoOneElseMayWrite) {
    testing::TemporaryDirectory dir;
    PosixFileSystem fs;
    const std::string path = dir / "vestrel.INI";
    writeBytes(path, "[Opts]\nAlertCommand=true\nPushUrl=https://ntfy.sh/t?auth=x\n");
    const std::pair<mode_t, std::string> cases[] = {
        {0600, ""},
        {0644, ""},
        {0620, path + " can be written by group or others"},
        {0602, path + " can be written by group or others"},
    };
    for (const auto& [mode, refusal] : cases) {
        ::chmod(path.c_str(), mode);
        const GuardedSetting url = readGuardedSetting(path, fs, "PushUrl");
        EXPECT_EQ(url.value, "https://ntfy.sh/t?auth=x") << mode;
        EXPECT_EQ(url.refused, refusal) << mode;
        EXPECT_EQ(readAlertCommandSetting(path, fs).refused, refusal) << mode;
    }
    ::chmod(path.c_str(), 0600);
    writeBytes(path, "[Opts]\nAlertCommand=true\n");
    EXPECT_EQ(readGuardedSetting(path, fs, "PushUrl").value, "");
}

}  // namespace
}  // namespace vestrel
