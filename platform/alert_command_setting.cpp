#include "platform/alert_command_setting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "engine/ini_file.h"
#include "engine/settings.h"

namespace vestrel {

namespace {

// A descriptor closed with its holder.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The settings file's text, a little past the limit (which findIniValue then
// applies as a read by path would); nothing unless it is a regular file that
// reads without error.
std::optional<std::string> readText(int fd, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    std::string text;
    char buffer[64 * 1024];
    while (text.size() <= IniFile::kMaxSize) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Why a command in a settings file in this folder must not run; empty when it may.
std::string folderRefusal(const std::string& folder, const struct stat& status) {
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return folder + " belongs to another user";
    const bool othersMayWrite = status.st_mode & (S_IWGRP | S_IWOTH);
    if (othersMayWrite && !(status.st_mode & S_ISVTX))
        return folder + " can be written by group or others";
    return {};
}

// Why a command in this settings file must not run; empty when it may.
std::string fileRefusal(const std::string& path, const struct stat& status) {
    if (status.st_uid != ::geteuid()) return path + " belongs to another user";
    if (status.st_mode & (S_IWGRP | S_IWOTH)) return path + " can be written by group or others";
    return {};
}

// The command a settings file that cannot be trusted holds, read by its path
// only to tell whether its refusal is worth saying: it never runs.
GuardedSetting refused(const std::string& settingsPath, FileSystem& fs, const std::string& key,
                       const std::string& reason) {
    std::string value = IniFile(settingsPath, fs).readString("Opts", key, "");
    if (blank(value)) return {};
    return {std::move(value), reason};
}

}  // namespace

// One open of the folder and one of the file in it, neither through a
// symbolic link; the value comes from the very descriptor that is judged,
// so no file swapped in after the check can lend its command.
GuardedSetting readGuardedSetting(const std::string& settingsPath, FileSystem& fs,
                                  const std::string& key) {
    const std::string folder = folderOf(settingsPath);
    const Descriptor folderFd(
        ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd.ok()) {
        if (errno == ENOENT) return {};
        // A link; or no folder at all, which holds no command to tell about.
        if (errno == ENOTDIR || errno == ELOOP)
            return refused(settingsPath, fs, key, folder + " is a symbolic link");
        return refused(settingsPath, fs, key, folder + " cannot be examined");
    }
    const Descriptor file(::openat(folderFd.get(), nameOf(settingsPath).c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.ok()) {
        if (errno == ELOOP)
            return refused(settingsPath, fs, key, settingsPath + " is a symbolic link");
        return {};  // none there, or not ours to read: no command
    }
    struct stat fileStatus {};
    if (::fstat(file.get(), &fileStatus) != 0) return {};
    const std::optional<std::string> text = readText(file.get(), fileStatus);
    if (!text) return {};
    std::string command = findIniValue(*text, "Opts", key).value_or("");
    if (blank(command)) return {};
    struct stat folderStatus {};
    if (::fstat(folderFd.get(), &folderStatus) != 0)
        return {std::move(command), folder + " cannot be examined"};
    std::string reason = folderRefusal(folder, folderStatus);
    if (reason.empty()) reason = fileRefusal(settingsPath, fileStatus);
    return {std::move(command), std::move(reason)};
}

AlertCommandSetting readAlertCommandSetting(const std::string& settingsPath, FileSystem& fs) {
    GuardedSetting setting = readGuardedSetting(settingsPath, fs, "AlertCommand");
    return {std::move(setting.value), std::move(setting.refused)};
}

}  // namespace vestrel
