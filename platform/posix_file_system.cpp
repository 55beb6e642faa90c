#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

namespace vestrel {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, reporting the error a delayed write may only show here.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

// Opens without blocking, so that a FIFO or device in the file's place cannot
// hang the program; the caller checks that it got a regular file.
int openRegular(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Flushes a directory so that a rename in it survives a crash; best effort.
void syncDirectory(const std::string& directory) {
    Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
}

// The folder part of a path, with its '/' ("" for a bare name), and the name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// ".<name>.tmp-": then the writing process's id, '-' and the attempt.
std::string temporaryPrefix(const std::string& name) {
    return "." + name + ".tmp-";
}

std::string temporaryNameBeside(const std::string& path, int attempt) {
    const auto [directory, name] = splitPath(path);
    return directory + temporaryPrefix(name) + std::to_string(::getpid()) + "-" +
           std::to_string(attempt);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The id of the process that made a temporary file of this name, or nothing
// when the name is not exactly one of ours.
std::optional<pid_t> temporaryMaker(std::string_view entry, const std::string& prefix) {
    if (!entry.starts_with(prefix)) return std::nullopt;
    entry.remove_prefix(prefix.size());
    const auto dash = entry.find('-');
    if (dash == std::string_view::npos || dash > 9) return std::nullopt;  // pids fit 9 digits
    const std::string_view pid = entry.substr(0, dash);
    if (!allDigits(pid) || !allDigits(entry.substr(dash + 1))) return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

bool processAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// A new file beside the path, created with the permissions a new file gets.
int createTemporaryBeside(const std::string& path, std::string& temporary) {
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = temporaryNameBeside(path, attempt);
        const int fd =
            ::open(temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

ReadStatus PosixFileSystem::readFile(const std::string& path,
                                     const std::function<bool(std::string_view)>& consume) {
    Descriptor file(openRegular(path, O_RDONLY));
    if (!file.valid()) return errno == ENOENT ? ReadStatus::missing : ReadStatus::failed;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReadStatus::failed;
        if (got == 0 || !consume(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            return ReadStatus::ok;
        }
    }
}

std::string PosixFileSystem::resolveLinks(const std::string& path) {
    constexpr int kMaxLinks = 40;  // the kernel's own limit
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return current;
        target.resize(static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : parentDirectory(current) + "/" + target;
    }
    return current;
}

FileKind PosixFileSystem::kind(const std::string& path) {
    // A NUL would cut the path short and name some other file.
    if (path.find('\0') != std::string::npos) return FileKind::missing;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::missing : FileKind::other;
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    return S_ISDIR(info.st_mode) ? FileKind::directory : FileKind::other;
}

bool PosixFileSystem::canWrite(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    const int mode = S_ISDIR(info.st_mode) ? W_OK | X_OK : W_OK;
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

std::uint64_t PosixFileSystem::fileSize(const std::string& path) {
    if (path.find('\0') != std::string::npos) return 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool PosixFileSystem::replaceAtomically(const std::string& path, std::string_view content) {
    std::string temporary;
    Descriptor file(createTemporaryBeside(path, temporary));
    if (!file.valid()) return false;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        // Keep owner and mode; a change of owner is allowed only to root and is
        // not needed when the file is our own, so its failure is ignored.
        [[maybe_unused]] const int ignored = ::fchown(file.get(), old.st_uid, old.st_gid);
        ::fchmod(file.get(), old.st_mode & 07777);
    }
    const bool written = writeAll(file.get(), content) && ::fsync(file.get()) == 0 &&
                         file.close() && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(parentDirectory(path));
    return true;
}

void PosixFileSystem::removeLeftovers(const std::string& path) {
    const auto [directory, name] = splitPath(path);
    const std::string prefix = temporaryPrefix(name);
    DIR* folder = ::opendir(directory.empty() ? "." : directory.c_str());
    if (folder == nullptr) return;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::optional<pid_t> maker = temporaryMaker(entry->d_name, prefix);
        // A live maker may be writing it still.
        if (!maker || processAlive(*maker)) continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(folder);
}

bool PosixFileSystem::rewriteInPlace(const std::string& path, std::string_view content) {
    Descriptor file(openRegular(path, O_WRONLY));
    if (!file.valid()) return false;
    const auto size = static_cast<off_t>(content.size());
    const int reserved = size > 0 ? ::posix_fallocate(file.get(), 0, size) : 0;
    // A file system that cannot reserve space is written anyway.
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) return false;
    return writeAll(file.get(), content) && ::ftruncate(file.get(), size) == 0 &&
           ::fsync(file.get()) == 0 && file.close();
}

CreateStatus PosixFileSystem::createNew(const std::string& path, std::string_view content) {
    // O_EXCL makes "create only when missing" one step, with no window between
    // the test and the creation.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
    if (!file.valid()) return errno == EEXIST ? CreateStatus::exists : CreateStatus::failed;
    if (writeAll(file.get(), content) && file.close()) return CreateStatus::created;
    // A half-written file would be taken for a whole one by every later reader.
    ::unlink(path.c_str());
    return CreateStatus::failed;
}

bool PosixFileSystem::makeDirectories(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    // From the top down; a level that exists already, or appears meanwhile, is
    // passed by, whoever made it.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string level = path.substr(0, slash);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return kind(path) == FileKind::directory;
}

}  // namespace vestrel
