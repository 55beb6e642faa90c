#pragma once

#include <string>

#include "engine/file_system.h"
#include "engine/settings_location.h"

namespace vestrel {

// Whether this program was put in place by the install step (`cmake
// --install`, the package): the marker it installs lies at its place
// relative to the executable's folder.
Copy programCopy(FileSystem& fs);

// Where this program keeps its settings file and internet shortcut: the
// executable's folder, whether it is installed, and the environment
// (XDG_CONFIG_HOME, HOME, else the home in the user database) handed to
// settingsLocation.
SettingsLocation programSettingsLocation(FileSystem& fs);

// The settings file this program reads and writes, as the help text names it.
std::string programSettingsFilePath();

}  // namespace vestrel
