#include "engine/settings.h"

#include <vector>

#include "engine/entry_line.h"
#include "engine/interval_text.h"
#include "engine/slots.h"

namespace vestrel {

namespace {

std::string dirKey(int slot) {
    return "Dir" + std::to_string(slot);
}

}  // namespace

std::string settingsFilePath(const std::string& directory) {
    return pathPlusName(directory, kSettingsFileName);
}

void ReadSettings(const IniFile& ini, WatcherWindow& window) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        window.setSlotText(slot, ini.readString("Start", dirKey(slot), ""));
    }
    window.setWavText(ini.readString("Opts", "Wav", ""));
    // Before the interval, whose error ends the reading: the next save would
    // otherwise empty the list.
    window.setIgnoreText(ini.readString("Opts", "Ignore", ""));
    window.setIntervalValue(intervalFromText(ini.readString("Opts", "Nsecs", "60")));
    window.setAutoStartChecked(ini.readBool("Opts", "AutoStart", false));
}

SettingsValues settingsShown(const WatcherWindow& window) {
    SettingsValues values;
    for (int slot = 1; slot <= kSlotCount; ++slot) values.folders[slot - 1] = window.slotText(slot);
    values.wav = window.wavText();
    values.interval = window.intervalText();
    values.autoStart = window.autoStartChecked();
    values.ignore = window.ignoreText();
    return values;
}

void WriteSettings(IniFile& ini, const SettingsValues& values) {
    std::vector<IniValue> keys;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        keys.push_back({"Start", dirKey(slot), values.folders[slot - 1]});
    keys.push_back({"Opts", "Wav", values.wav});
    keys.push_back({"Opts", "Nsecs", values.interval});
    keys.push_back({"Opts", "AutoStart", iniBoolText(values.autoStart)});
    keys.push_back({"Opts", "Ignore", values.ignore});
    ini.writeValues(keys);
}

}  // namespace vestrel
