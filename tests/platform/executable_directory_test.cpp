/*
 * Checks executableDirectory() against the running program's own /proc link, resolved to its real
 * path, with the slash that parent_path() leaves off.
 */
#include "platform/executable_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vestrel {
namespace {

TEST(ExecutableDirectory, IsTheRealPathsDirectoryWithItsSlash) {
    const std::string directory = executableDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    EXPECT_EQ(directory, std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
}

}  // namespace
}  // namespace vestrel
