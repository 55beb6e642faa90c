#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/alert_listener.h"
#include "engine/alert_scan.h"
#include "engine/baseline_job.h"
#include "engine/clock.h"
#include "engine/desktop_notifier.h"
#include "engine/directory_lister.h"
#include "engine/entry_look.h"
#include "engine/executor.h"
#include "engine/file_system.h"
#include "engine/folder_event_posts.h"
#include "engine/folder_events.h"
#include "engine/inbox.h"
#include "engine/ini_file.h"
#include "engine/scan_timer.h"
#include "engine/settings.h"
#include "engine/slot_comparison.h"
#include "engine/slot_watch.h"
#include "engine/slots.h"
#include "engine/snapshot.h"
#include "engine/sound_player.h"
#include "engine/ui_queue.h"
#include "engine/watch_phase.h"
#include "engine/watcher_window.h"
#include "engine/work_port.h"

namespace vestrel {

// The message shown when every watched directory slot is blank.
inline constexpr std::string_view kNoDirectoriesMessage =
    "You didn't select any directories.  Vestrel will not be activated.";

// Everything the watcher reaches outside itself. What a thread that may be
// stuck in the system uses is shared, so that it lives as long as that thread.
struct WatcherPorts {
    WatcherWindow& window;
    ScanTimer& intervalTimer;
    // Ticks while scans run: headway, silence, the baseline's progress.
    ScanTimer& checkTimer;
    // Wakes the watcher when an event's scan or the end of a pause is due.
    ScanTimer& dueTimer;
    UiQueue& ui;
    Clock& clock;
    // Comparisons and putting the baseline together: finite work.
    Executor& background;
    // Where the settings file is written, and the sound file looked at and
    // played: either may hang on a share that does not answer.
    Executor& settingsWorker;
    Executor& soundWorker;
    // Where each slot's scan gets its threads; shared with scans that may
    // outlive the watcher.
    std::shared_ptr<WorkPort> work;
    std::shared_ptr<SoundPlayer> sound;
    std::shared_ptr<DirectoryLister> lister;
    std::shared_ptr<FileSystem> fileSystem;
    DesktopNotifier& notifier;
    AlertListener& alertListener;
    FolderEvents& folderEvents;
};

// The monitoring cycle: activation, the scans, the alert. Each slot is
// watched on its own (SlotWatch): scanned when the interval comes round or
// when a file-system event asks, and compared with its part of the baseline;
// changes found together are reported together. After the alert, the slots
// that events tell of are watched until they settle (phase::Settling), the
// report growing meanwhile. Handlers run on the
// user-interface thread and return at once; directories are read and
// snapshots compared elsewhere, and the results come back through the UI
// queue. A failure shows in the window (showMessage, showError).
class Watcher {
  public:
    static constexpr int kCheckMilliseconds = 250;
    // A slot whose scan makes no headway this long is unreachable.
    static constexpr std::int64_t kNoAnswerMilliseconds = 30'000;
    // An interval's results are compared once its slow slots have been silent
    // this long, so that one hanging share does not hold up the others' changes.
    static constexpr std::int64_t kStragglerMilliseconds = 2'000;
    // The baseline's progress shows once it has taken this long.
    static constexpr std::int64_t kProgressDelayMilliseconds = 500;
    // Events this close together make one scan.
    static constexpr std::int64_t kSettleMilliseconds = 100;
    // An event's scan looks at the entries it named alone while they are at
    // most this many, or a quarter of the folder's entries: beyond that, a
    // read of the whole folder costs about the same.
    static constexpr std::size_t kLookedNamesAlways = 64;
    // While paused the wall clock is looked at this often at least: the
    // steady clock the timers run on stands still while the machine sleeps.
    static constexpr std::int64_t kPauseCheckMilliseconds = 60'000;

    // The settings file's folder is made on the first write only when
    // settingsFolder says so.
    Watcher(WatcherPorts ports, std::string settingsPath,
            MissingFolder settingsFolder = MissingFolder::fail);
    // Never waits for a scan: one stuck in the system is left to the process's end.
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // The window is up: the settings file goes into its fields. A bad
    // interval in the file throws Error once the rest is shown.
    void start();
    // Saves the settings the window shows; saved(error) follows on
    // the user-interface thread, error empty on success. A write that hangs
    // never calls it.
    void close(std::function<void(const std::string& error)> saved);
    // Activate or Reactivate: saves the settings, then takes the baseline and
    // watches; ignored while an activation is under way.
    void activate();
    // The interval timer: every slot whose scan is not out is scanned.
    void tick();
    // The check timer.
    void checkScans();
    // The due timer: event scans whose time has come, and the pause's end.
    void runDueScans();
    // File-system events for the slot (0 to 4), with the entries they named.
    void folderChanged(int slot, PendingEntries entries = PendingEntries::wholeFolder());
    // "Test WAV file": the sound file the window shows.
    void testSound();

    // Nothing is scanned until resume(), or until the wall clock reaches the
    // end shown, looked at least once a minute: a suspend does not stretch it.
    void pause(std::int64_t milliseconds);
    void resume();
    bool isPaused() const;

    // The alert's report stops growing now (Exit): whoever listens gets what
    // was found so far. Nothing happens unless the alert is settling.
    void endSettling();

    // Between an activation that found directories and the next alert.
    bool isWatching() const { return std::holds_alternative<phase::Watching>(phase_); }
    // Between Activate and the watch (saving, baseline).
    bool isActivating() const;
    // Whether a scan or comparison is under way whose result is awaited.
    bool isBusy() const;
    const WatchPhase& phase() const { return phase_; }

    const Snapshot& baseline() const { return *baseline_; }
    const std::string& settingsPath() const { return ini_->path(); }

  private:
    // Writes the settings where a hang cannot freeze the window; saved(error)
    // follows on the UI thread.
    void saveSettings(Settings settings, std::function<void(const std::string& error)> saved);
    // The watch the settings describe, or nothing when they cannot be
    // watched, after telling the window why.
    std::optional<Watch> watchOf(const Settings& settings);
    void saveSettingsThenActivate(Settings settings, Watch watch);
    void settingsSaved(const std::string& error);

    void startBaseline(Watch watch, bool sinceAlert);
    void maybeFinishBaseline();
    void finishBaseline(Baseline result);
    void showBaselineProgress();
    void startWatching(Watch watch, const std::vector<UnreadableFolder>& unreadable);
    void watchFolderEvents(const Watch& watch);

    void scanSlot(int index, SlotWatch::Cause cause, const Watch& watch,
                  std::optional<std::vector<std::string>> onlyNames = std::nullopt);
    std::optional<std::vector<std::string>> entriesToLookAt(SlotWatch& slot);
    void startChecking();
    void scanFinished(int index, const DirectoryScan* scan);
    void maybeEvaluate(bool closeInterval);
    struct Gathered;
    Gathered gatherResults();
    bool intervalStillRuns() const;
    SlotRanges baselineRanges() const;
    FolderDevices baselineDevices() const;
    void finishEvaluation(Comparison comparison, std::vector<int> eventSlots,
                          std::vector<int> fresh, SlotLooks looks);
    void failWatch(const std::string& error);
    void scheduleDue();

    void alert(std::shared_ptr<const ChangeRecords> records);
    bool anySlotToldByEvents() const;
    void addToAlert(phase::Settling& settling, const ChangeRecords& found);
    bool settlingScansOut() const;
    bool settlingEnded();
    void playSound(const std::string& soundFile);

    phase::Watching* watching();
    // The watch whose slots are scanned: while watching, and while an alert
    // settles.
    phase::Watching* scanning();
    const phase::Watching* scanning() const;

    WatcherPorts ports_;
    std::shared_ptr<IniFile> ini_;
    bool settingsTooLarge_ = false;  // found at start: its saves fail, activation goes on
    std::shared_ptr<Inbox> inbox_;
    // One task at most per slot waiting in the UI queue, however many events come.
    std::shared_ptr<FolderEventPosts> folderEventPosts_;
    WatchPhase phase_;
    std::uint64_t generation_ = 0;  // one per activation: older results are dropped
    std::array<SlotWatch, kSlotCount> slots_;
    std::shared_ptr<const Snapshot> baseline_;
    // What the alert saw, Reactivate's "before"; the looks it holds are put
    // together off the UI thread when Reactivate needs them.
    AlertScan alertScan_;
};

}  // namespace vestrel
