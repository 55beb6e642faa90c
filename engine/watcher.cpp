#include "engine/watcher.h"

#include "engine/alarm_sound.h"
#include "engine/error.h"
#include "engine/interval_text.h"
#include "engine/settings.h"
#include "engine/snapshot_diff.h"

namespace vestrel {

namespace {
constexpr int kPanelTop = 2;
constexpr int kPanelLeft = 2;
}  // namespace

Watcher::Watcher(Ports ports, std::string settingsPath, MissingFolder settingsFolder)
    : ports_(ports),
      ini_(std::move(settingsPath), ports.fileSystem, IniFile::kMaxSize, settingsFolder) {}

void Watcher::FormCreate() {
    ports_.window.setIntervalValue(kDefaultInterval);
    ReadSettings();
}

void Watcher::FormClose() {
    WriteSettings();
}

void Watcher::ReadSettings() {
    vestrel::ReadSettings(ini_, ports_.window);
}

void Watcher::WriteSettings() {
    vestrel::WriteSettings(ini_, ports_.window);
}

void Watcher::playAlarmSound() {
    vestrel::playAlarmSound(ports_.window.wavText(), ports_.sound, ports_.fileSystem);
}

void Watcher::Button2Click() {
    playAlarmSound();
}

void Watcher::btActivateClick() {
    WatcherWindow& window = ports_.window;
    if (allSlotsBlank()) {
        window.showMessage(std::string(kNoDirectoriesMessage));
        return;
    }
    std::int32_t seconds = 0;
    if (intervalRefused(seconds)) return;
    window.clearReport();
    WriteSettings();
    lbStart1_.clear();
    scanSlots(slotTexts(), lbStart1_, ports_.lister);
    ports_.timer.setInterval(seconds * 1000);
    ports_.timer.setEnabled(true);
    window.setTrayActive(true);
    window.hideWindow();
}

void Watcher::Timer1Timer() {
    lbScan1_.clear();
    try {
        scanSlots(slotTexts(), lbScan1_, ports_.lister);
    } catch (const Error&) {
        // A scan that keeps failing would raise an error box at every tick
        // behind a hidden window; stop and let the user see it once.
        ports_.timer.setEnabled(false);
        ports_.window.setStayOnTop(false);
        ports_.window.setNormalState();
        ports_.window.showInFront();
        throw;
    }
    if (areListBoxesDifferent(lbStart1_, lbScan1_, ports_.window)) raiseAlert();
}

void Watcher::raiseAlert() {
    WatcherWindow& window = ports_.window;
    window.setStayOnTop(true);
    window.setActivateCaption("Reactivate");
    window.setNormalState();
    window.showInFront();
    ports_.timer.setEnabled(false);
    playAlarmSound();
    window.setPanelTop(kPanelTop);
    window.setPanelLeft(kPanelLeft);
    window.setPanelVisible(true);
}

SlotTexts Watcher::slotTexts() const {
    SlotTexts texts;
    for (int slot = 1; slot <= kSlotCount; ++slot) texts[slot - 1] = ports_.window.slotText(slot);
    return texts;
}

bool Watcher::allSlotsBlank() const {
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (!isBlank(ports_.window.slotText(slot))) return false;
    return true;
}

// A timer started with a period that is not 5..600 s would never tick while
// the program looks active, so such a value is refused before anything changes.
bool Watcher::intervalRefused(std::int32_t& seconds) {
    try {
        seconds = intervalFromText(ports_.window.intervalText());
        checkIntervalRange(seconds);
        return false;
    } catch (const Error& error) {
        ports_.window.showIntervalError(error.what());
        return true;
    }
}

}  // namespace vestrel
