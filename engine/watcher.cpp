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

Watcher::Watcher(Ports ports, std::string settingsPath)
    : ports_(ports), ini_(std::move(settingsPath), ports.fileSystem) {}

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
    ports_.notifier.watchStarted(filledSlotCount(), {});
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
    CountedReport report(ports_.window, kAlertLinesShown);
    if (areListBoxesDifferent(lbStart1_, lbScan1_, report)) raiseAlert(report);
}

void Watcher::raiseAlert(const CountedReport& report) {
    WatcherWindow& window = ports_.window;
    window.setStayOnTop(true);
    window.setActivateCaption("Reactivate");
    window.setNormalState();
    window.showInFront();
    window.requestAttention();
    ports_.timer.setEnabled(false);
    playAlarmSound();
    window.setPanelTop(kPanelTop);
    window.setPanelLeft(kPanelLeft);
    window.setPanelVisible(true);
    ports_.notifier.alertRaised(report.count(), report.firstLines());
}

SlotTexts Watcher::slotTexts() const {
    SlotTexts texts;
    for (int slot = 1; slot <= kSlotCount; ++slot) texts[slot - 1] = ports_.window.slotText(slot);
    return texts;
}

bool Watcher::allSlotsBlank() const {
    return filledSlotCount() == 0;
}

int Watcher::filledSlotCount() const {
    int filled = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (!isBlank(ports_.window.slotText(slot))) ++filled;
    return filled;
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
