#pragma once

#include <string>

#include "engine/ini_file.h"
#include "engine/slots.h"
#include "engine/watcher_window.h"

namespace vestrel {

inline constexpr const char* kSettingsFileName = "vestrel.INI";
// The settings file in a directory (which may or may not end in '/').
std::string settingsFilePath(const std::string& directory);

// Copies the settings file into the window's fields, one key at a time in
// file order: Dir1..Dir5 and Wav into the text fields, Nsecs into the
// interval field, AutoStart into the check box; Ignore into its field, read
// before Nsecs. An Nsecs that is no whole number throws Error("Value is not
// valid for this field type") after the texts are set, leaving the interval
// and the check box untouched.
void ReadSettings(const IniFile& ini, WatcherWindow& window);

// The fields as the settings file keeps them, the interval as the field shows it.
struct SettingsValues {
    SlotTexts folders;
    std::string wav;
    std::string interval;
    bool autoStart = false;
    std::string ignore;
};
SettingsValues settingsShown(const WatcherWindow& window);

// Writes the values into the settings file in file order (Ignore after
// AutoStart), all in one replacement of the file. A failing save throws
// Error("Unable to write to <path>", see IniFile::writeValues) and leaves the
// file as it was.
void WriteSettings(IniFile& ini, const SettingsValues& values);
inline void WriteSettings(IniFile& ini, const WatcherWindow& window) {
    WriteSettings(ini, settingsShown(window));
}

}  // namespace vestrel
