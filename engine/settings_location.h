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

// A copy put in place by the install step, or one run from its build or
// unpacked folder.
enum class Copy { portable, installed };

// Where the settings live. A portable copy keeps them beside the executable
// whenever they can live there: the settings file there is a writable file,
// or this process may create files in that folder; so a read-only file in a
// writable folder still gives "Unable to write to" as before. Otherwise, and
// always for an installed copy (whoever runs it, root included), in "vestrel"
// under the per-user configuration folder, the XDG base-directory way:
// `xdgConfigHome` when it is an absolute path, else `home` + "/.config"; that
// folder is made on the first write. With neither an absolute path, a
// portable copy stays beside the executable after all, and an installed one
// has no folder (the bare file name). An empty executable directory (the
// system did not tell it) holds nothing.
SettingsLocation settingsLocation(FileSystem& fs, const std::string& executableDirectory,
                                  const std::string& xdgConfigHome, const std::string& home,
                                  Copy copy = Copy::portable);

}  // namespace vestrel
