/*
 * Checks that an open directory tells which file system it lies on, by device and mount id.
 * identityOf opens a directory through the lister and asks it; the tests compare the answer with
 * stat and statx, and with answers from before, during and after a mount.
 */
#include "platform/posix_directory_lister.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/slow_mount.h"

namespace vestrel {
namespace {

namespace fs = std::filesystem;

// The directory is closed again on return, so nothing keeps a mount busy. A failed open is
// reported and gives an empty identity, and the test goes on.
FileSystemIdentity identityOf(const std::string& directory) {
    PosixDirectoryLister lister;
    ListStatus status;
    const std::unique_ptr<OpenDirectory> open = lister.open(directory, status);
    EXPECT_TRUE(open) << directory << ": " << status.reason;
    return open ? open->fileSystem() : FileSystemIdentity{};
}

class FileSystemIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so it needs a string it may change.
        std::string pattern = (fs::temp_directory_path() / "vestrel-fsid-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/backing/inside");
        fs::create_directories(root_ + "/parent/mountpoint");
    }
    void TearDown() override {
        // With an error code the removal does not throw when something cannot be deleted.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    std::string root_;
};

TEST_F(FileSystemIdentityTest, IsTheDeviceAndMountOfTheOpenDirectory) {
    const FileSystemIdentity identity = identityOf(root_ + "/backing");
    struct stat info {};
    ASSERT_EQ(::stat((root_ + "/backing").c_str(), &info), 0);
    EXPECT_EQ(identity.device, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(identityOf(root_ + "/backing/inside"), identity);
#ifdef STATX_MNT_ID
    struct statx details {};
    // The call can succeed without filling in the mount id; the mask says whether it did.
    if (::statx(AT_FDCWD, root_.c_str(), 0, STATX_MNT_ID, &details) == 0 &&
        (details.stx_mask & STATX_MNT_ID)) {
        EXPECT_EQ(identity.mountId, details.stx_mnt_id);
    }
#endif
}

// A share mounted on a folder shows another file system than the folder's
// parent, and the bare mountpoint the parent's again once it is unmounted.
TEST_F(FileSystemIdentityTest, AMountShowsAnotherFileSystemThanItsMountpointsParent) {
    const std::string mountPoint = root_ + "/parent/mountpoint";
    const FileSystemIdentity parent = identityOf(root_ + "/parent");
    EXPECT_EQ(identityOf(mountPoint), parent);
    {
        testing::SlowMount mount(root_ + "/backing", mountPoint);
        if (!mount.ok()) GTEST_SKIP() << mount.skipReason();
        const FileSystemIdentity mounted = identityOf(mountPoint);
        EXPECT_NE(mounted.device, parent.device);
        // The mount ids are compared just where the parent has one other than zero; the device
        // must differ in any case.
        if (parent.mountId != 0) {
            EXPECT_NE(mounted.mountId, parent.mountId);
        }
        EXPECT_EQ(identityOf(mountPoint + "/inside"), mounted);
    }
    // The mount ended with the block above, so the same path must show the parent's file system
    // again.
    EXPECT_EQ(identityOf(mountPoint), parent);
}

}  // namespace
}  // namespace vestrel
