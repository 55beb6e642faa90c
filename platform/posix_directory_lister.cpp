/*
 * Opens a directory and answers questions about it and its entries through that one open stream.
 * open settles once, by fstatfs, whether the file system is remote; readNames then hands out
 * names, and stat looks each up relative to the same descriptor, so renaming the directory
 * meanwhile does not lead it elsewhere. Errors come back as a ListStatus built from errno, with a
 * path that is not there kept apart from other failures.
 */
#include "platform/posix_directory_lister.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vestrel {

namespace {

std::string systemText(int error) {
    std::array<char, 256> buffer{};
    // The GNU strerror_r answers its own text, which need not be the buffer.
    return strerror_r(error, buffer.data(), buffer.size());
}

// Only these two errors say that the path is not there; after another, such as EACCES, it may well
// exist.
ListStatus statusOf(int error) {
    if (error == ENOENT || error == ENOTDIR) return ListStatus::missing(systemText(error));
    return ListStatus::failed(systemText(error));
}

EntryType typeOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::file;
    if (S_ISDIR(mode)) return EntryType::directory;
    if (S_ISLNK(mode)) return EntryType::symlink;
    return EntryType::other;
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class PosixOpenDirectory final : public OpenDirectory {
  public:
    // The descriptor belongs to the stream and is closed with it by closedir, so it must not be
    // closed on its own.
    PosixOpenDirectory(DIR* dir, bool remote) : dir_(dir), fd_(dirfd(dir)), remote_(remote) {}
    PosixOpenDirectory(const PosixOpenDirectory&) = delete;
    PosixOpenDirectory& operator=(const PosixOpenDirectory&) = delete;
    ~PosixOpenDirectory() override { closedir(dir_); }

    bool remote() const override { return remote_; }

    FileSystemIdentity fileSystem() const override {
        FileSystemIdentity identity;
        struct stat info {};
        if (fstat(fd_, &info) == 0) identity.device = static_cast<std::uint64_t>(info.st_dev);
        identity.mountId = mountId();
        return identity;
    }

    ListStatus readNames(const std::function<void(std::string_view)>& sink) override {
        for (;;) {
            // readdir returns null both at the end and on an error, and only errno tells which. It
            // is cleared on each pass because the sink may have changed it.
            errno = 0;
            const dirent* entry = readdir(dir_);
            if (entry == nullptr) return errno == 0 ? ListStatus{} : statusOf(errno);
            // The name lies in the stream's own storage and may be overwritten by the next
            // readdir, so a sink that keeps it must copy it.
            if (!isDotOrDotDot(entry->d_name)) sink(entry->d_name);
        }
    }

    ListStatus stat(const char* name, EntryStatus& status) override {
        struct stat info {};
        // An entry deleted since its name was read comes back as missing, with status left
        // untouched.
        if (fstatat(fd_, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return statusOf(errno);
        status.modifiedSeconds = info.st_mtim.tv_sec;
        status.modifiedNanoseconds = static_cast<std::uint32_t>(info.st_mtim.tv_nsec);
        status.size = static_cast<std::uint64_t>(info.st_size);
        status.identity = {static_cast<std::uint64_t>(info.st_ino), typeOf(info.st_mode)};
        return {};
    }

  private:
    // The mount's own number tells a new mount from an old one even where
    // the device number comes back (an NFS share mounted again, say).
    std::uint64_t mountId() const {
#ifdef STATX_MNT_ID
        struct statx info {};
        // The empty path with AT_EMPTY_PATH asks about the descriptor itself, and
        // AT_STATX_DONT_SYNC takes cached values where possible instead of asking a server. A
        // kernel may succeed without filling in the mount number, hence the test of the mask.
        if (statx(fd_, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) == 0 &&
            (info.stx_mask & STATX_MNT_ID) != 0)
            return info.stx_mnt_id;
#endif
        return 0;
    }

    DIR* dir_;
    int fd_;
    bool remote_;
};

}  // namespace

bool isRemoteFileSystemType(long type) {
    switch (type) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case CODA_SUPER_MAGIC:
        case AFS_SUPER_MAGIC:
        case V9FS_MAGIC:
        case FUSE_SUPER_MAGIC:
        case CIFS_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC:
        case CEPH_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

std::unique_ptr<OpenDirectory> PosixDirectoryLister::open(const std::string& directory,
                                                          ListStatus& status) {
    // A NUL would silently cut the path to another directory.
    if (directory.find('\0') != std::string::npos) {
        status = ListStatus::missing(systemText(ENOENT));
        return nullptr;
    }
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        status = statusOf(errno);
        return nullptr;
    }
    struct statfs fileSystem {};
    // When fstatfs fails the directory still opens and counts as local.
    const bool remote = fstatfs(dirfd(dir), &fileSystem) == 0 &&
                        isRemoteFileSystemType(static_cast<long>(fileSystem.f_type));
    status = {};
    return std::make_unique<PosixOpenDirectory>(dir, remote);
}

}  // namespace vestrel
