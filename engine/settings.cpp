#include "settings.h"

#include <cstdlib>
#include <memory>

#include "interval_text.h"

namespace vestrel {

namespace {

constexpr int kSlots = 5;

std::string dirKey(int slot) {
    return "Dir" + std::to_string(slot);
}

}  // namespace

std::string executableDirectory() {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath("/proc/self/exe", nullptr),
                                                           &std::free);
    if (!real) return {};
    const std::string path(real.get());
    return path.substr(0, path.find_last_of('/') + 1);
}

std::string settingsFilePath() {
    return executableDirectory() + "vestrel.INI";
}

void ReadSettings(const IniFile& ini, WatcherWindow& window) {
    for (int slot = 1; slot <= kSlots; ++slot) {
        window.setSlotText(slot, ini.readString("Start", dirKey(slot), ""));
    }
    window.setWavText(ini.readString("Opts", "Wav", ""));
    window.setIntervalValue(intervalFromText(ini.readString("Opts", "Nsecs", "60")));
    window.setAutoStartChecked(ini.readBool("Opts", "AutoStart", false));
}

void WriteSettings(IniFile& ini, const WatcherWindow& window) {
    for (int slot = 1; slot <= kSlots; ++slot) {
        ini.writeString("Start", dirKey(slot), window.slotText(slot));
    }
    ini.writeString("Opts", "Wav", window.wavText());
    ini.writeString("Opts", "Nsecs", window.intervalText());
    ini.writeBool("Opts", "AutoStart", window.autoStartChecked());
}

}  // namespace vestrel
