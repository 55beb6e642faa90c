#include "platform/mount_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrel {
namespace {

// As the kernel writes it: optional fields before "-", a space in a mount
// point as \040, a mount hiding an earlier one on the same point.
constexpr const char* kMountinfo =
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 27 0:40 / /home rw shared:20 - btrfs /dev/vdb rw\n"
    "41 40 0:41 / /home/ann/nas rw - nfs4 server:/export rw\n"
    "42 27 0:42 / /mnt/my\\040share rw - cifs //server/share rw\n"
    "43 27 0:43 / /mnt/box rw - fuse.sshfs ann@box: rw\n"
    "44 27 0:44 / /mnt/box rw - tmpfs tmpfs rw\n"
    "45 27 0:45 / /media/usb rw - fuseblk /dev/sdb1 rw\n";

TEST(MountTableTest, APathLiesOnTheLongestMountPointThatHoldsIt) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/", "ext4"},
        {"/tmp/x", "ext4"},
        {"/home", "btrfs"},
        {"/homework", "ext4"},  // a prefix of the text, not of the path
        {"/home/ann/nas", "nfs4"},
        {"/home/ann/nas/", "nfs4"},
        {"/home/ann/nas/sub/dir", "nfs4"},
        {"/home/ann/nas2", "btrfs"},
        {"/home/ann/nas/../docs", "btrfs"},  // taken as written, lexically
        {"/mnt/my share/folder", "cifs"},
        {"/mnt/box/a", "tmpfs"},  // mounted over the sshfs mount
        {"/media/usb", "fuseblk"},
    };
    for (const auto& c : cases) EXPECT_EQ(mountTypeOf(c.path, kMountinfo), c.type) << c.path;
    EXPECT_EQ(mountTypeOf("/anything", ""), "");
}

TEST(MountTableTest, NetworkAndFuseTypesAreRemote) {
    for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "9p", "ceph", "afs", "coda",
                             "fuse", "fuseblk", "fuse.sshfs", "fuse.vestrel_slowfs"})
        EXPECT_TRUE(isRemoteMountType(type)) << type;
    for (const char* type : {"ext4", "btrfs", "xfs", "tmpfs", "overlay", "", "fusectl"})
        EXPECT_FALSE(isRemoteMountType(type)) << type;
}

}  // namespace
}  // namespace vestrel
