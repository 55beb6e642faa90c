#include "engine/watcher.h"

#include <algorithm>

#include "engine/alarm_sound.h"
#include "engine/background.h"
#include "engine/error.h"
#include "engine/interval_text.h"
#include "engine/scan_progress.h"
#include "engine/settings.h"

namespace vestrel {

namespace {

std::string unreachableLine(const std::string& directory, const std::string& reason) {
    return "Unreachable " + directory + " (" + reason + ")";
}

}  // namespace

Watcher::Watcher(Ports ports, std::string settingsPath, MissingFolder settingsFolder)
    : ports_(ports),
      ini_(std::move(settingsPath), ports.fileSystem, IniFile::kMaxSize, settingsFolder),
      inbox_(std::make_shared<Inbox>(ports.ui)),
      baseline_(std::make_shared<Snapshot>()),
      scan_(std::make_shared<Snapshot>()) {}

Watcher::~Watcher() {
    inbox_->close();
}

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

// The file is looked at and opened on the sound worker: a sound file on a
// share that does not answer, or a FIFO, must not hold up the window.
void Watcher::playAlarmSound() {
    ports_.soundWorker.run(
        [wav = ports_.window.wavText(), &sound = ports_.sound, &files = ports_.fileSystem] {
            vestrel::playAlarmSound(wav, sound, files);
        });
}

void Watcher::Button2Click() {
    playAlarmSound();
}

bool Watcher::isBusy() const {
    if (comparing_ || phase_ == Phase::activating) return true;
    for (const Slot& slot : slots_)
        if (slot.awaited && phase_ == Phase::watching) return true;
    return false;
}

// Activation

void Watcher::btActivateClick() {
    if (phase_ == Phase::activating) return;  // its baseline is still being taken
    WatcherWindow& window = ports_.window;
    if (allSlotsBlank()) {
        window.showMessage(std::string(kNoDirectoriesMessage));
        return;
    }
    std::int32_t seconds = 0;
    if (intervalRefused(seconds)) return;
    window.clearReport();
    WriteSettings();
    intervalSeconds_ = seconds;
    // A watch still running (a window restored by hand) pauses while the new
    // baseline is taken.
    if (ports_.timer.isEnabled()) ports_.timer.setEnabled(false);
    startBaseline();
}

void Watcher::startBaseline() {
    phaseBeforeActivation_ = phase_;
    phase_ = Phase::activating;
    // Whatever was still out for the previous watch is of no use any more.
    ++generation_;
    comparing_ = false;
    activationStarted_ = ports_.clock.milliseconds();
    const SlotTexts texts = slotTexts();
    for (int index = 0; index < kSlotCount; ++index) {
        Slot& slot = slots_[index];
        slot.inRound = false;
        // A scan of the same directory still under way becomes the baseline's:
        // never a second scan of a directory whose first has not come back.
        if (running(slot) && slot.scan->slotText() == texts[index]) {
            slot.awaited = true;
            continue;
        }
        startScan(index, texts[index]);
    }
    startChecking();
}

void Watcher::maybeFinishBaseline() {
    if (phase_ != Phase::activating || assembling_) return;
    for (const Slot& slot : slots_)
        if (running(slot) && !silentFor(slot, kNoAnswerMilliseconds)) return;

    BaselineInputs inputs = gatherBaseline();
    assembling_ = true;
    runInBackground(
        inbox_, [inputs = std::move(inputs)] { return takeBaseline(inputs); },
        [this, generation = generation_](Baseline result) {
            if (generation == generation_) finishBaseline(std::move(result));
        });
}

// What the activation's scans gave; a finished scan has nothing more to give
// once its lines are in the inputs, and is let go.
BaselineInputs Watcher::gatherBaseline() {
    BaselineInputs inputs;
    for (int index = 0; index < kSlotCount; ++index) {
        Slot& slot = slots_[index];
        const bool stuck = running(slot);
        const ListStatus& status = slot.scan->status();
        inputs.unanswered[index] = stuck || status.kind == ListStatus::Kind::failed;
        inputs.readable[index] = !stuck && status.ok();
        if (!stuck && inputs.error.empty()) inputs.error = slot.scan->error();
        if (inputs.readable[index])
            inputs.parts[index] = SlotLines::all({slot.scan, &slot.scan->lines()});
        if (!inputs.readable[index] && !isBlank(slot.scan->slotText()))
            inputs.unreadable.push_back(
                {slot.scan->slotText(), stuck ? "no answer for 30 s" : status.reason});
        slot.awaited = false;
        if (!stuck) slot.scan.reset();
    }
    if (phaseBeforeActivation_ == Phase::alerted) {
        inputs.alertScan = scan_;
        inputs.alertRanges = scanRanges_;
    }
    return inputs;
}

void Watcher::finishBaseline(Baseline result) {
    assembling_ = false;
    WatcherWindow& window = ports_.window;
    window.showScanProgress("");
    if (!result.error.empty()) {
        phase_ = phaseBeforeActivation_;
        window.showError(result.error);
        return;
    }
    baseline_ = std::move(result.assembled.snapshot);
    baselineRanges_ = result.assembled.ranges;
    for (int index = 0; index < kSlotCount; ++index)
        slots_[index].readAtActivation = result.readable[index];
    if (!result.changesSinceAlert->empty()) {
        // Whatever changed while the alert was shown is reported now rather
        // than passing into the new baseline unseen.
        scan_ = std::move(result.afterAlert.snapshot);
        scanRanges_ = result.afterAlert.ranges;
        alert(std::move(result.changesSinceAlert));
        return;
    }
    phase_ = Phase::watching;
    ports_.timer.setInterval(intervalSeconds_ * 1000);
    ports_.timer.setEnabled(true);
    window.setTrayActive(true);
    window.hideWindow();
    ports_.notifier.watchStarted(filledSlotCount(), result.unreadable);
}

void Watcher::showBaselineProgress() {
    const std::int64_t now = ports_.clock.milliseconds();
    if (now - activationStarted_ < kProgressDelayMilliseconds) return;
    std::array<SlotProgress, kSlotCount> progress{};
    for (int index = 0; index < kSlotCount; ++index) {
        const Slot& slot = slots_[index];
        if (!slot.scan) continue;
        progress[index] = {!slot.scan->slotText().empty(), slot.scan->finished(),
                           slot.scan->examined()};
    }
    ports_.window.showScanProgress(baselineProgressText(progress));
}

// Ticks

void Watcher::Timer1Timer() {
    if (phase_ != Phase::watching) return;
    // The last tick's results are compared now with whatever has come back.
    maybeEvaluate(true);
    const SlotTexts texts = slotTexts();
    bool started = false;
    for (int index = 0; index < kSlotCount; ++index) {
        Slot& slot = slots_[index];
        slot.inRound = false;
        if (running(slot) || fresh(slot)) continue;  // nothing new while a scan is out
        startScan(index, texts[index]);
        slot.inRound = true;
        started = true;
    }
    if (started) startChecking();
}

void Watcher::maybeEvaluate(bool closeRound) {
    if (phase_ != Phase::watching || comparing_) return;
    if (!closeRound && roundStillRuns()) return;
    for (const Slot& slot : slots_)
        if (fresh(slot) && !slot.scan->error().empty()) return failTick(slot.scan->error());
    TickInputs inputs = gatherTick();
    if (!inputs.anything) return;
    comparing_ = true;
    runInBackground(
        inbox_,
        [baseline = baseline_, inputs = std::move(inputs)]() mutable {
            return compareParts(*baseline, inputs.parts, std::move(inputs.notes));
        },
        [this, generation = generation_](Comparison comparison) {
            if (generation == generation_) finishEvaluation(std::move(comparison));
        });
}

// Whether a slot the last tick started is still being read, and has not gone
// silent: its answer is worth waiting for.
bool Watcher::roundStillRuns() const {
    for (const Slot& slot : slots_)
        if (slot.inRound && running(slot) && !silentFor(slot, kStragglerMilliseconds)) return true;
    return false;
}

// Every slot's lines for the comparison: a fresh scan's, or the baseline's
// own for a slot that has nothing new; an unreachable slot read at
// activation adds its note instead of its lines.
Watcher::TickInputs Watcher::gatherTick() {
    TickInputs inputs;
    for (int index = 0; index < kSlotCount; ++index) {
        Slot& slot = slots_[index];
        inputs.parts[index] = {baseline_, baselineRanges_[index]};
        if (fresh(slot)) {
            slot.awaited = slot.inRound = false;
            inputs.anything = true;
            const ListStatus& status = slot.scan->status();
            if (status.kind != ListStatus::Kind::failed)
                inputs.parts[index] = SlotLines::all({slot.scan, &slot.scan->lines()});
            else if (slot.readAtActivation)
                inputs.notes.push_back(unreachableLine(slot.scan->slotText(), status.reason));
            slot.scan.reset();  // the parts keep its lines for the comparison
        } else if (slot.awaited && running(slot) && silentFor(slot, kNoAnswerMilliseconds)) {
            slot.awaited = slot.inRound = false;
            if (!slot.readAtActivation) continue;
            inputs.anything = true;
            inputs.notes.push_back(unreachableLine(slot.scan->slotText(), "no answer for 30 s"));
        }
    }
    return inputs;
}

void Watcher::finishEvaluation(Comparison comparison) {
    comparing_ = false;
    if (phase_ != Phase::watching) return;
    if (!comparison.error.empty()) return failTick(comparison.error);
    if (comparison.later.snapshot) {
        scan_ = std::move(comparison.later.snapshot);
        scanRanges_ = comparison.later.ranges;
    } else {
        scan_ = baseline_;  // the tick saw the baseline again
        scanRanges_ = baselineRanges_;
    }
    if (comparison.lines->empty()) return maybeEvaluate(false);
    alert(std::move(comparison.lines));
}

// A scan that keeps failing would raise an error box at every tick behind a
// hidden window; stop and let the user see it once.
void Watcher::failTick(const std::string& error) {
    phase_ = Phase::settingUp;
    ports_.timer.setEnabled(false);
    ports_.window.setStayOnTop(false);
    ports_.window.setNormalState();
    ports_.window.showInFront();
    ports_.window.showError(error);
}

// The report's lines, then the alert in every channel: the window, the
// sound, the desktop's notification.
void Watcher::alert(std::shared_ptr<const ReportLines> lines) {
    const std::size_t count = lines->count();
    const std::vector<std::string> firstLines = lines->first(kAlertLinesShown);
    ports_.window.addReportLines(std::move(lines));
    alertCount_ = count;
    raiseAlert();
    ports_.notifier.alertRaised(count, firstLines);
}

void Watcher::raiseAlert() {
    phase_ = Phase::alerted;
    WatcherWindow& window = ports_.window;
    window.setStayOnTop(true);
    window.setActivateCaption("Reactivate");
    window.setNormalState();
    window.showInFront();
    window.requestAttention();
    ports_.timer.setEnabled(false);
    playAlarmSound();
    window.presentAlert(alertCount_);
}

// Scans

void Watcher::startScan(int index, const std::string& text) {
    Slot& slot = slots_[index];
    slot.awaited = true;
    slot.progress = 0;
    slot.lastHeadway = ports_.clock.milliseconds();
    // The scan's thread only posts; the result is taken up on the UI thread,
    // where a finished scan that is no longer the slot's changes nothing.
    slot.scan = DirectoryScan::start(ports_.lister, text, nullptr, [inbox = inbox_, this] {
        inbox->post([this] { onScanFinished(); });
    });
}

void Watcher::onScanFinished() {
    if (phase_ == Phase::activating) {
        showBaselineProgress();
        maybeFinishBaseline();
    } else {
        maybeEvaluate(false);
    }
}

void Watcher::checkScans() {
    const std::int64_t now = ports_.clock.milliseconds();
    for (Slot& slot : slots_) {
        if (!running(slot)) continue;
        const std::uint64_t progress = slot.scan->progress();
        if (progress != slot.progress) {
            slot.progress = progress;
            slot.lastHeadway = now;
        }
    }
    if (phase_ == Phase::activating) {
        showBaselineProgress();
        maybeFinishBaseline();
    } else {
        maybeEvaluate(false);
    }
    if (phase_ != Phase::activating && !isBusy()) ports_.checkTimer.setEnabled(false);
}

void Watcher::startChecking() {
    ports_.checkTimer.setInterval(kCheckMilliseconds);
    if (!ports_.checkTimer.isEnabled()) ports_.checkTimer.setEnabled(true);
}

bool Watcher::running(const Slot& slot) const {
    return slot.scan && !slot.scan->finished();
}

bool Watcher::fresh(const Slot& slot) const {
    return slot.awaited && slot.scan && slot.scan->finished();
}

bool Watcher::silentFor(const Slot& slot, std::int64_t milliseconds) const {
    return ports_.clock.milliseconds() - slot.lastHeadway >= milliseconds;
}

// Fields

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
