#include "engine/watcher.h"

#include <algorithm>

#include "engine/alarm_sound.h"
#include "engine/background.h"
#include "engine/error.h"
#include "engine/interval_text.h"
#include "engine/report_text.h"
#include "engine/scan_progress.h"
#include "engine/settings.h"

namespace vestrel {

Watcher::Watcher(WatcherPorts ports, std::string settingsPath, MissingFolder settingsFolder)
    : ports_(std::move(ports)),
      ini_(std::make_shared<IniFile>(std::move(settingsPath), *ports_.fileSystem, IniFile::kMaxSize,
                                     settingsFolder)),
      inbox_(std::make_shared<Inbox>(ports_.ui)),
      folderEventPosts_(std::make_shared<FolderEventPosts>(
          inbox_,
          [this](int slot, PendingEntries entries) { folderChanged(slot, std::move(entries)); })),
      baseline_(std::make_shared<Snapshot>()) {}

Watcher::~Watcher() {
    inbox_->close();
    ports_.folderEvents.unwatchAll();
}

void Watcher::start() {
    ini_->removeLeftovers();
    if (const auto tooLarge = ini_->tooLargeMessage()) {
        settingsTooLarge_ = true;
        ports_.window.showError(*tooLarge);
    }
    const StoredSettings stored = ReadSettings(*ini_);
    ports_.window.showSettings(stored.settings);
    if (!stored.error.empty()) throw Error(stored.error);
}

void Watcher::close(std::function<void(const std::string& error)> saved) {
    saveSettings(ports_.window.shownSettings(), std::move(saved));
}

// The task owns the settings file and its file system: it may outlive the watcher.
void Watcher::saveSettings(Settings settings, std::function<void(const std::string& error)> saved) {
    runOn(
        ports_.settingsWorker, inbox_,
        [ini = ini_, files = ports_.fileSystem, settings = std::move(settings)] {
            try {
                WriteSettings(*ini, settings);
                return std::string();
            } catch (const Error& error) {
                return std::string(error.what());
            }
        },
        std::move(saved));
}

void Watcher::testSound() {
    playSound(ports_.window.shownSettings().soundFile);
}

// The file is looked at and opened on the sound worker: a sound file on a
// share that does not answer, or a FIFO, must not hold up the window.
void Watcher::playSound(const std::string& soundFile) {
    ports_.soundWorker.run([soundFile, sound = ports_.sound, files = ports_.fileSystem] {
        playAlarmSound(soundFile, *sound, *files);
    });
}

bool Watcher::isActivating() const {
    return std::holds_alternative<phase::SavingSettings>(phase_) ||
           std::holds_alternative<phase::TakingBaseline>(phase_);
}

bool Watcher::isBusy() const {
    if (isActivating()) return true;
    const phase::Watching* watching = scanning();
    if (!watching) return false;
    if (watching->comparing) return true;
    for (const SlotWatch& slot : slots_)
        if (slot.awaited()) return true;
    return false;
}

phase::Watching* Watcher::watching() {
    return std::get_if<phase::Watching>(&phase_);
}

phase::Watching* Watcher::scanning() {
    if (auto* settling = std::get_if<phase::Settling>(&phase_)) return &settling->scanning;
    return watching();
}

const phase::Watching* Watcher::scanning() const {
    if (const auto* settling = std::get_if<phase::Settling>(&phase_)) return &settling->scanning;
    return std::get_if<phase::Watching>(&phase_);
}

// Activation

void Watcher::activate() {
    if (isActivating()) return;  // its baseline is still being taken
    Settings shown = ports_.window.shownSettings();
    std::optional<Watch> watch = watchOf(shown);
    if (!watch) return;
    // What the alert found so far is its whole story; the new watch starts
    // from the alert as it then stands.
    endSettling();
    ports_.window.clearReport();
    saveSettingsThenActivate(std::move(shown), std::move(*watch));
}

// A timer started with a period that is not 5..600 s would never tick while
// the program looks active, so such a value is refused before anything changes.
std::optional<Watch> Watcher::watchOf(const Settings& settings) {
    if (std::ranges::all_of(settings.folders, [](const std::string& f) { return isBlank(f); })) {
        ports_.window.showMessage(std::string(kNoDirectoriesMessage));
        return std::nullopt;
    }
    try {
        return Watch::of(settings);
    } catch (const Error& error) {
        ports_.window.showIntervalError(error.what());
        return std::nullopt;
    }
}

void Watcher::saveSettingsThenActivate(Settings settings, Watch watch) {
    phase::SavingSettings saving{std::move(watch), phase::Idle{}};
    if (auto* watching = std::get_if<phase::Watching>(&phase_)) {
        // A watch still running (a window restored by hand) pauses meanwhile;
        // its comparison, if out, is dropped and made again.
        watching->comparing = false;
        saving.before = std::move(*watching);
    } else if (auto* alerted = std::get_if<phase::Alerted>(&phase_)) {
        saving.before = std::move(*alerted);
    }
    phase_ = std::move(saving);
    ++generation_;
    saveSettings(std::move(settings), [this, generation = generation_](const std::string& error) {
        if (generation == generation_) settingsSaved(error);
    });
}

void Watcher::settingsSaved(const std::string& error) {
    auto saving = std::get<phase::SavingSettings>(std::move(phase_));
    if (!error.empty() && !settingsTooLarge_) {
        std::visit([this](auto&& before) { phase_ = std::move(before); }, std::move(saving.before));
        ports_.window.showError(error);
        return;
    }
    const bool sinceAlert = std::holds_alternative<phase::Alerted>(saving.before);
    if (sinceAlert) ports_.notifier.alertDismissed();
    const auto* watchedBefore = std::get_if<phase::Watching>(&saving.before);
    if (watchedBefore && watchedBefore->pausedUntil) ports_.window.showPause(std::nullopt);
    ports_.intervalTimer.setEnabled(false);
    ports_.dueTimer.setEnabled(false);
    startBaseline(std::move(saving.next), sinceAlert);
    // A file too large to save in, as said at start, must not stop the watch.
    if (!error.empty()) ports_.window.showError(error);
}

void Watcher::startBaseline(Watch watch, bool sinceAlert) {
    const std::int64_t now = ports_.clock.milliseconds();
    ++generation_;  // whatever was still out for the previous watch is of no use any more
    for (int index = 0; index < kSlotCount; ++index) {
        SlotWatch& slot = slots_[index];
        const SlotWatch::BaselinePart before = slot.baseline();
        slot.beginWatch(watch.folders[index], now);
        // Kept to tell, after an alert, a share unmounted meanwhile, and to
        // take a slot that cannot be read now as the alert left it.
        if (sinceAlert) slot.baseline() = before;
        // A scan of the same directory still under way becomes the baseline's:
        // never a second scan of a directory whose first has not come back.
        if (!slot.awaited()) scanSlot(index, SlotWatch::Cause::activation, watch);
    }
    watchFolderEvents(watch);
    phase_ = phase::TakingBaseline{std::move(watch), now, sinceAlert};
    ports_.checkTimer.setInterval(kCheckMilliseconds);
    if (!ports_.checkTimer.isEnabled()) ports_.checkTimer.setEnabled(true);
}

// Events that come while the baseline is taken are kept for after it.
void Watcher::watchFolderEvents(const Watch& watch) {
    ports_.folderEvents.unwatchAll();
    for (int index = 0; index < kSlotCount; ++index) {
        if (isBlank(watch.folders[index])) continue;
        ports_.folderEvents.watch(index, watch.folders[index], folderEventPosts_->changed(),
                                  watch.ignore);
    }
}

void Watcher::maybeFinishBaseline() {
    auto* taking = std::get_if<phase::TakingBaseline>(&phase_);
    if (!taking || taking->assembling) return;
    const std::int64_t now = ports_.clock.milliseconds();
    for (const SlotWatch& slot : slots_)
        if (slot.scanOut() && !slot.silentFor(now, kNoAnswerMilliseconds)) return;

    BaselineInputs inputs;
    for (int index = 0; index < kSlotCount; ++index) {
        SlotWatch& slot = slots_[index];
        const bool stuck = slot.scanOut();
        if (stuck) slot.giveUp();
        const std::shared_ptr<DirectoryScan> taken = stuck ? slot.scan() : slot.takeResult(now);
        const DirectoryScan& scan = *taken;
        const ListStatus& status = scan.status();
        // After an alert, a folder found on another file system than before is
        // taken as the alert left it, like one that does not answer.
        const bool moved =
            !stuck && taking->sinceAlert && status.ok() && !slot.unreachableReason().empty();
        inputs.unanswered[index] = stuck || status.kind == ListStatus::Kind::failed || moved;
        inputs.readable[index] = !stuck && status.ok() && !moved;
        if (!stuck && inputs.error.empty()) inputs.error = scan.error();
        inputs.alertDevices[index] = slot.baseline().fileSystem.device;
        inputs.devices[index] = slot.foundOn().device;
        if (inputs.readable[index])
            inputs.parts[index] = SlotLines::all({taken, &scan.lines()});
        else if (!isBlank(slot.folder()))
            inputs.unreadable.push_back({slot.folder(), stuck   ? "no answer for 30 s"
                                                        : moved ? "no longer mounted"
                                                                : status.reason});
    }
    std::optional<AlertScan> alertScan;
    if (taking->sinceAlert) alertScan = alertScan_;
    taking->assembling = true;
    runOn(
        ports_.background, inbox_,
        [inputs = std::move(inputs), alertScan = std::move(alertScan)]() mutable {
            if (alertScan) {
                try {
                    Assembled seen = alertScan->assembled();
                    inputs.alertScan = std::move(seen.snapshot);
                    inputs.alertRanges = seen.ranges;
                } catch (const Error& failure) {
                    inputs.error = failure.what();
                }
            }
            return takeBaseline(inputs);
        },
        [this, generation = generation_](Baseline result) {
            if (generation == generation_) finishBaseline(std::move(result));
        });
}

void Watcher::finishBaseline(Baseline result) {
    auto taking = std::get<phase::TakingBaseline>(std::move(phase_));
    WatcherWindow& window = ports_.window;
    window.showScanProgress("");
    if (!result.error.empty()) {
        ports_.folderEvents.unwatchAll();
        if (taking.sinceAlert)
            phase_ = phase::Alerted{std::move(taking.watch)};
        else
            phase_ = phase::Idle{};
        window.showError(result.error);
        return;
    }
    // The old snapshots are let go off the UI thread: freeing a million
    // lines takes a while.
    ports_.background.run([old = std::move(baseline_), seen = std::move(alertScan_)] {});
    baseline_ = std::move(result.assembled.snapshot);
    alertScan_ = {};
    for (int index = 0; index < kSlotCount; ++index) {
        SlotWatch& slot = slots_[index];
        SlotWatch::BaselinePart& part = slot.baseline();
        part.range = result.assembled.ranges[index];
        if (result.readable[index]) {
            part.read = true;
            part.fileSystem = slot.foundOn();
        } else if (result.keptFromAlert[index] && part.read) {
            slot.markUnreachable();  // already told; told again only once it was back
        } else {
            part.read = false;
        }
    }
    if (!result.changesSinceAlert->empty()) {
        // Whatever changed while the alert was shown is reported now rather
        // than passing into the new baseline unseen.
        alertScan_ = AlertScan::of(result.afterAlert);
        phase_ = phase::Watching{std::move(taking.watch)};
        alert(std::move(result.changesSinceAlert));
        return;
    }
    startWatching(std::move(taking.watch), result.unreadable);
}

void Watcher::startWatching(Watch watch, const std::vector<UnreadableFolder>& unreadable) {
    const int folderCount = watch.folderCount();
    ports_.intervalTimer.setInterval(watch.intervalSeconds * 1000);
    ports_.intervalTimer.setEnabled(true);
    phase_ = phase::Watching{std::move(watch)};
    WatcherWindow& window = ports_.window;
    window.setTrayActive(true);
    window.hideWindow();
    ports_.notifier.watchStarted(folderCount, unreadable);
    scheduleDue();  // events that came while the baseline was taken
}

void Watcher::showBaselineProgress() {
    const auto* taking = std::get_if<phase::TakingBaseline>(&phase_);
    if (!taking) return;
    if (ports_.clock.milliseconds() - taking->started < kProgressDelayMilliseconds) return;
    std::array<SlotProgress, kSlotCount> progress{};
    for (int index = 0; index < kSlotCount; ++index) {
        const std::shared_ptr<DirectoryScan>& scan = slots_[index].scan();
        if (!scan) continue;
        progress[index] = {!scan->slotText().empty(), scan->finished(), scan->examined()};
    }
    ports_.window.showScanProgress(baselineProgressText(progress));
}

// The alert

// The report's lines, then the alert in every channel: the window, the
// sound, the desktop's notification. Whoever else listens hears of it once
// the folders that events tell of have settled (the report may grow
// meanwhile), or at once when there are none.
void Watcher::alert(std::shared_ptr<const ChangeRecords> records) {
    auto watching = std::get<phase::Watching>(std::move(phase_));
    std::vector<std::string> folders = watching.watch.namedFolders();
    const std::string soundFile = watching.watch.soundFile;
    // A scan already out when the pause began may still find a change.
    if (watching.pausedUntil) ports_.window.showPause(std::nullopt);
    ports_.intervalTimer.setEnabled(false);
    ports_.dueTimer.setEnabled(false);
    const bool settles = anySlotToldByEvents();
    if (settles) {
        watching.pausedUntil.reset();
        phase_ = phase::Settling{std::move(watching),
                                 AlertSettling(folders, records, ports_.clock.milliseconds())};
    } else {
        phase_ = phase::Alerted{std::move(watching.watch)};
        ports_.folderEvents.unwatchAll();
    }

    const std::size_t count = records->count();
    WatcherWindow& window = ports_.window;
    window.addReportLines(records);
    window.setStayOnTop(true);
    window.setActivateCaption("Reactivate");
    window.setNormalState();
    window.showInFront();
    window.requestAttention();
    playSound(soundFile);
    window.presentAlert(count);
    ports_.notifier.alertRaised(count, firstReportLines(*records, kAlertLinesShown));
    if (settles)
        scheduleDue();
    else
        ports_.alertListener.alertRaised(folders, std::move(records));
}

bool Watcher::anySlotToldByEvents() const {
    for (int index = 0; index < kSlotCount; ++index)
        if (!isBlank(slots_[index].folder()) && ports_.folderEvents.tellsChanges(index))
            return true;
    return false;
}

// Found while the alert settles: the lines not shown yet are added, told
// quietly; no second sound, and the window is not raised again.
void Watcher::addToAlert(phase::Settling& settling, const ChangeRecords& found) {
    const std::shared_ptr<const ChangeRecords> added = settling.alert.added(found);
    if (!added) return;
    ports_.window.addReportLines(added);
    ports_.window.tellAddedLines(added->count());
    ports_.notifier.alertRaised(settling.alert.count(),
                                settling.alert.firstLines(kAlertLinesShown));
}

// An event's scan, or its comparison, still to come back.
bool Watcher::settlingScansOut() const {
    const phase::Watching* watch = scanning();
    if (watch && watch->comparing) return true;
    return std::any_of(slots_.begin(), slots_.end(), [](const SlotWatch& slot) {
        return slot.due() || (slot.awaited() && slot.cause() == SlotWatch::Cause::event);
    });
}

// Ends the settling when the folders have been quiet long enough and what
// their events asked for has come back, or when it has lasted its longest.
bool Watcher::settlingEnded() {
    const auto* settling = std::get_if<phase::Settling>(&phase_);
    if (!settling) return false;
    const std::int64_t now = ports_.clock.milliseconds();
    if (!settling->alert.overdue(now) && (now < settling->alert.endsAt() || settlingScansOut()))
        return false;
    endSettling();
    return true;
}

void Watcher::endSettling() {
    auto* settling = std::get_if<phase::Settling>(&phase_);
    if (!settling) return;
    const AlertSettling alert = std::move(settling->alert);
    phase_ = phase::Alerted{std::move(settling->scanning.watch)};
    ports_.dueTimer.setEnabled(false);
    ports_.folderEvents.unwatchAll();
    ports_.alertListener.alertRaised(alert.folders(), alert.collected());
}

// A scan that keeps failing would raise an error box at every tick behind a
// hidden window; stop and let the user see it once.
void Watcher::failWatch(const std::string& error) {
    if (std::holds_alternative<phase::Settling>(phase_)) {
        endSettling();  // the alert stays, with what was found
        ports_.window.showError(error);
        return;
    }
    if (isPaused()) ports_.window.showPause(std::nullopt);
    phase_ = phase::Idle{};
    ports_.intervalTimer.setEnabled(false);
    ports_.dueTimer.setEnabled(false);
    ports_.folderEvents.unwatchAll();
    WatcherWindow& window = ports_.window;
    window.setStayOnTop(false);
    window.setNormalState();
    window.showInFront();
    window.showError(error);
}

}  // namespace vestrel
