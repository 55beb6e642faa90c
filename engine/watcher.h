#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/baseline_job.h"
#include "engine/clock.h"
#include "engine/desktop_notifier.h"
#include "engine/directory_lister.h"
#include "engine/directory_scan.h"
#include "engine/executor.h"
#include "engine/file_system.h"
#include "engine/inbox.h"
#include "engine/ini_file.h"
#include "engine/scan_timer.h"
#include "engine/slot_comparison.h"
#include "engine/slots.h"
#include "engine/snapshot.h"
#include "engine/sound_player.h"
#include "engine/ui_queue.h"
#include "engine/watcher_window.h"

namespace vestrel {

// The message shown when every watched directory slot is blank.
inline constexpr std::string_view kNoDirectoriesMessage =
    "You didn't select any directories.  Vestrel will not be activated.";

// The monitoring cycle: activation, the scan tick and the alert. It owns the
// snapshots and reaches the window, timers, sound, notifications, directories
// and settings file only through their ports. Handlers run on the user-interface thread
// and return at once: every directory is read, and every comparison made, on
// threads of their own whose results come back through the UI queue. A
// handler that fails at once throws Error after the steps before the failing
// one have taken effect; a failure found in the background is shown with
// showError.
class Watcher {
  public:
    struct Ports {
        WatcherWindow& window;
        ScanTimer& timer;
        // Ticks while scans run: headway, silence, the baseline's progress.
        ScanTimer& checkTimer;
        SoundPlayer& sound;
        // Where the sound file is looked at and played.
        Executor& soundWorker;
        DirectoryLister& lister;
        FileSystem& fileSystem;
        UiQueue& ui;
        Clock& clock;
        DesktopNotifier& notifier;
    };

    static constexpr int kCheckMilliseconds = 250;
    // A slot whose scan makes no headway this long is unreachable.
    static constexpr std::int64_t kNoAnswerMilliseconds = 30'000;
    // A tick's results are compared once its slow slots have been silent this
    // long, so that one hanging share does not hold up the others' changes.
    static constexpr std::int64_t kStragglerMilliseconds = 2'000;
    // The baseline's progress shows once it has taken this long.
    static constexpr std::int64_t kProgressDelayMilliseconds = 500;

    // The settings file's folder is made on the first write only when
    // settingsFolder says so.
    Watcher(Ports ports, std::string settingsPath,
            MissingFolder settingsFolder = MissingFolder::fail);
    // Never waits for a scan: one stuck in the system is left to the process's end.
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Window created: interval 60, then the settings file into the fields.
    void FormCreate();
    // Window closing: saves the settings. A failure throws; the shell shows it
    // and lets the close go on.
    void FormClose();
    void btActivateClick();
    void Timer1Timer();
    // The check timer's tick.
    void checkScans();
    // "Test WAV file".
    void Button2Click();

    void ReadSettings();
    void WriteSettings();
    void playAlarmSound();

    // Between an activation that found directories and the next alert.
    bool isWatching() const { return phase_ == Phase::watching; }
    // Whether a scan or comparison is under way whose result is awaited.
    bool isBusy() const;

    const Snapshot& baseline() const { return *baseline_; }
    // The latest tick's scan; after an alert, the one that raised it.
    const Snapshot& scan() const { return *scan_; }
    const std::string& settingsPath() const { return ini_.path(); }

  private:
    enum class Phase { settingUp, activating, watching, alerted };

    struct Slot {
        std::shared_ptr<DirectoryScan> scan;  // the latest one started
        bool awaited = false;                 // its result is still to be used
        bool inRound = false;                 // started by the latest tick
        bool readAtActivation = false;
        std::uint64_t progress = 0;
        std::int64_t lastHeadway = 0;  // clock time progress last grew
    };

    void alert(std::shared_ptr<const ReportLines> lines);
    void raiseAlert();
    bool allSlotsBlank() const;
    int filledSlotCount() const;
    bool intervalRefused(std::int32_t& seconds);
    SlotTexts slotTexts() const;

    void startScan(int index, const std::string& text);
    void onScanFinished();
    bool running(const Slot& slot) const;
    bool fresh(const Slot& slot) const;
    bool silentFor(const Slot& slot, std::int64_t milliseconds) const;
    void startChecking();

    void startBaseline();
    void maybeFinishBaseline();
    BaselineInputs gatherBaseline();
    void finishBaseline(Baseline result);
    void showBaselineProgress();

    struct TickInputs {
        SlotParts parts;
        std::vector<std::string> notes;  // "Unreachable ..." lines
        bool anything = false;           // something new to compare
    };
    void maybeEvaluate(bool closeRound);
    bool roundStillRuns() const;
    TickInputs gatherTick();
    void finishEvaluation(Comparison comparison);
    void failTick(const std::string& error);

    Ports ports_;
    IniFile ini_;
    std::shared_ptr<Inbox> inbox_;
    Phase phase_ = Phase::settingUp;
    Phase phaseBeforeActivation_ = Phase::settingUp;
    std::int32_t intervalSeconds_ = 0;
    std::size_t alertCount_ = 0;
    std::int64_t activationStarted_ = 0;
    std::uint64_t generation_ = 0;  // one per activation: older results are dropped
    bool comparing_ = false;        // a tick's comparison is out
    bool assembling_ = false;       // the activation's baseline is being put together
    std::array<Slot, kSlotCount> slots_;
    std::shared_ptr<const Snapshot> baseline_;
    SlotRanges baselineRanges_{};
    std::shared_ptr<const Snapshot> scan_;
    SlotRanges scanRanges_{};
};

}  // namespace vestrel
