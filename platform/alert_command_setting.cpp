#include "platform/alert_command_setting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/ini_file.h"
#include "engine/settings.h"

namespace vestrel {

namespace {

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Why a command in the file that `opened` describes must not run; empty when it may.
std::string refusal(const std::string& path, const struct stat& opened, const struct stat& now) {
    if (!S_ISREG(opened.st_mode)) return path + " is not a regular file";
    if (opened.st_uid != geteuid()) return path + " belongs to another user";
    if (opened.st_mode & (S_IWGRP | S_IWOTH)) return path + " can be written by group or others";
    if (opened.st_dev != now.st_dev || opened.st_ino != now.st_ino)
        return path + " was replaced while it was read";
    return {};
}

}  // namespace

AlertCommandSetting readAlertCommandSetting(const std::string& settingsPath, FileSystem& fs) {
    // The file held open is the one judged; the name still naming it after
    // the read shows the value came from it.
    const int fd = open(settingsPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return {};
    struct stat opened {};
    const bool known = fstat(fd, &opened) == 0;
    const std::string command = readAlertCommand(IniFile(settingsPath, fs));
    struct stat now {};
    const bool stillThere = stat(settingsPath.c_str(), &now) == 0;
    close(fd);
    if (blank(command)) return {};
    if (!known || !stillThere) return {command, settingsPath + " cannot be examined"};
    return {command, refusal(settingsPath, opened, now)};
}

}  // namespace vestrel
