#pragma once

#include <string>

#include "engine/file_system.h"

namespace vestrel {

// The setting AlertCommand in section Opts, read now, and whether it may run.
// A command runs only from a settings file opened without following a
// symbolic link, that belongs to the user running the program and that no one
// else may write, in a folder of that user's (or root's) that group and
// others may not write unless it is sticky. The command is read from the file
// so judged; refused says why it may not run (fs reads a file refused, only
// to tell whether it holds a command at all).
struct AlertCommandSetting {
    std::string command;  // empty: none set
    std::string refused;  // empty: it may run
};

AlertCommandSetting readAlertCommandSetting(const std::string& settingsPath, FileSystem& fs);

// Any key of Opts that must come from such a file (PushUrl, which may hold a
// token), judged and read the same way: value empty when none is set, refused
// saying why it may not be used.
struct GuardedSetting {
    std::string value;
    std::string refused;
};
GuardedSetting readGuardedSetting(const std::string& settingsPath, FileSystem& fs,
                                  const std::string& key);

}  // namespace vestrel
