#pragma once

#include <string>
#include <string_view>

#include "engine/directory_lister.h"
#include "engine/file_system.h"
#include "engine/ini_file.h"
#include "engine/scan_timer.h"
#include "engine/slots.h"
#include "engine/snapshot.h"
#include "engine/sound_player.h"
#include "engine/watcher_window.h"

namespace vestrel {

// The message shown when every watched directory slot is blank.
inline constexpr std::string_view kNoDirectoriesMessage =
    "You didn't select any directories.  Vestrel will not be activated.";

// The monitoring cycle: activation, the scan tick and the alert. It owns the
// two snapshots and reaches the window, timer, sound, directories and settings
// file only through their ports. Every handler that fails throws Error after
// the steps before the failing one have taken effect; the shell shows it.
class Watcher {
  public:
    struct Ports {
        WatcherWindow& window;
        ScanTimer& timer;
        SoundPlayer& sound;
        DirectoryLister& lister;
        FileSystem& fileSystem;
    };

    // The settings file's folder is made on the first write only when
    // settingsFolder says so.
    Watcher(Ports ports, std::string settingsPath,
            MissingFolder settingsFolder = MissingFolder::fail);

    // Window created: interval 60, then the settings file into the fields.
    void FormCreate();
    // Window closing: saves the settings. A failure throws; the shell shows it
    // and lets the close go on.
    void FormClose();
    void btActivateClick();
    void Timer1Timer();
    // "Test WAV file".
    void Button2Click();

    void ReadSettings();
    void WriteSettings();
    void playAlarmSound();

    const Snapshot& baseline() const { return lbStart1_; }
    const Snapshot& scan() const { return lbScan1_; }
    const std::string& settingsPath() const { return ini_.path(); }
    // Between an activation and the alert (or a scan that failed).
    bool isWatching() const { return ports_.timer.isEnabled(); }

  private:
    void raiseAlert();
    SlotTexts slotTexts() const;
    bool allSlotsBlank() const;
    bool intervalRefused(std::int32_t& seconds);

    Ports ports_;
    IniFile ini_;
    Snapshot lbStart1_;
    Snapshot lbScan1_;
};

}  // namespace vestrel
