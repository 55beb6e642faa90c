/*
 * Maps the settings to and from keys of the ini file. Folders, sound file and ignore patterns are
 * read with readText and written through iniText, while the push keys are read with readString and
 * written as they are; the two directions must stay matched. WriteSettings gathers its keys first
 * and hands them over in one call, without AlertCommand, which is only read here.
 */
#include "engine/settings.h"

#include <vector>

#include "engine/entry_line.h"
#include "engine/error.h"

namespace vestrel {

namespace {

std::string dirKey(int slot) {
    return "Dir" + std::to_string(slot);
}

}  // namespace

std::string settingsFilePath(const std::string& directory) {
    return pathPlusName(directory, kSettingsFileName);
}

StoredSettings ReadSettings(const IniFile& ini) {
    StoredSettings stored;
    Settings& settings = stored.settings;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        settings.folders[slot - 1] = ini.readText("Start", dirKey(slot), "");
    settings.soundFile = ini.readText("Opts", "Wav", "");
    settings.ignore = ini.readText("Opts", "Ignore", "");
    settings.alertCommand = readAlertCommand(ini);
    settings.pushUrl = ini.readString("Opts", "PushUrl", "");
    settings.pushFormat = ini.readString("Opts", "PushFormat", "");
    try {
        // Parsing and formatting again stores one spelling of the number; when parsing throws, the
        // assignment never happens and the default interval stays.
        settings.interval = intervalToText(intervalFromText(ini.readString("Opts", "Nsecs", "60")));
    } catch (const Error& error) {
        stored.error = error.what();
        return stored;
    }
    settings.startAtLogin = ini.readBool("Opts", "AutoStart", false);
    return stored;
}

std::string readAlertCommand(const IniFile& ini) {
    return ini.readString("Opts", "AlertCommand", "");
}

std::string readAlertCommand(std::string_view settingsText) {
    return findIniValue(settingsText, "Opts", "AlertCommand").value_or("");
}

void WriteSettings(IniFile& ini, const Settings& settings) {
    std::vector<IniValue> keys;
    // Folders are counted from 0 but their keys from 1, so folders[0] is Dir1.
    for (int slot = 1; slot <= kSlotCount; ++slot)
        keys.push_back({"Start", dirKey(slot), iniText(settings.folders[slot - 1])});
    keys.push_back({"Opts", "Wav", iniText(settings.soundFile)});
    keys.push_back({"Opts", "Nsecs", settings.interval});
    keys.push_back({"Opts", "AutoStart", iniBoolText(settings.startAtLogin)});
    keys.push_back({"Opts", "Ignore", iniText(settings.ignore)});
    // A file that never had a push keeps its lines as they were; no value
    // read holds a line end, so "\n" tells a missing key.
    if (!settings.pushUrl.empty() || ini.readString("Opts", "PushUrl", "\n") != "\n") {
        // Also reached with an empty PushUrl when the key exists, so that a cleared address
        // replaces the stored one.
        keys.push_back({"Opts", "PushUrl", settings.pushUrl});
        keys.push_back(
            {"Opts", "PushFormat", settings.pushFormat.empty() ? "ntfy" : settings.pushFormat});
    }
    ini.writeValues(keys);
}

}  // namespace vestrel
