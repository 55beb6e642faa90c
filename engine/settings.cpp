#include "engine/settings.h"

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

void WriteSettings(IniFile& ini, const WatcherWindow& window) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        ini.writeString("Start", dirKey(slot), window.slotText(slot));
    }
    ini.writeString("Opts", "Wav", window.wavText());
    ini.writeString("Opts", "Nsecs", window.intervalText());
    ini.writeBool("Opts", "AutoStart", window.autoStartChecked());
    ini.writeString("Opts", "Ignore", window.ignoreText());
}

}  // namespace vestrel
