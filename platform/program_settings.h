#pragma once

#include <string>

#include "engine/file_system.h"
#include "engine/settings_location.h"

namespace vestrel {

// Where this program keeps its settings file and internet shortcut: the
// executable's folder and the environment (XDG_CONFIG_HOME, HOME) handed to
// settingsLocation.
SettingsLocation programSettingsLocation(FileSystem& fs);

// The settings file this program reads and writes, as the help text names it.
std::string programSettingsFilePath();

}  // namespace vestrel
