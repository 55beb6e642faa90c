#pragma once

#include <string>

#include "engine/file_system.h"

namespace vestrel {

// The setting AlertCommand in section Opts, read now, and whether it may run.
// A command comes only from a settings file that belongs to the user running
// the program and that no one else may write; refused says why not.
struct AlertCommandSetting {
    std::string command;  // empty: none set
    std::string refused;  // empty: it may run
};

AlertCommandSetting readAlertCommandSetting(const std::string& settingsPath, FileSystem& fs);

}  // namespace vestrel
