#pragma once

#include <string>

#include "engine/file_system.h"

namespace vestrel {

// The folder made for the settings under the per-user configuration folder.
inline constexpr const char* kSettingsFolderName = "vestrel";

// The folder that holds the settings file and the internet shortcut.
struct SettingsLocation {
    std::string directory;
    // Only the per-user folder is made by the first write into it; the
    // executable's folder is never created.
    MissingFolder missingFolder = MissingFolder::fail;
};

// Where the settings live. Beside the executable whenever they can live
// there: the settings file there is a writable file, or this process may
// create files in that folder. So a portable copy keeps them with itself, and
// a read-only file in a writable folder still gives "Unable to write to" as
// before. Otherwise in "vestrel" under the per-user configuration folder, the
// XDG base-directory way: `xdgConfigHome` when it is an absolute path, else
// `home` + "/.config"; that folder is made on the first write. With neither an
// absolute path, beside the executable after all. An empty executable
// directory (the system did not tell it) holds nothing.
SettingsLocation settingsLocation(FileSystem& fs, const std::string& executableDirectory,
                                  const std::string& xdgConfigHome, const std::string& home);

}  // namespace vestrel
