// The watch's scans: the interval, file-system events, the check timer, the
// comparison of what came back, and the pause.
#include <algorithm>
#include <limits>

#include "engine/background.h"
#include "engine/report_line_kind.h"
#include "engine/watcher.h"

namespace vestrel {

// What came back since the last comparison, ready for the next one.
struct Watcher::Gathered {
    SlotParts parts;
    std::vector<int> fresh;          // slots with a new scan among the parts
    std::vector<int> eventSlots;     // of those, the ones an event asked for
    std::vector<std::string> notes;  // "Unreachable ..." lines
    bool anything() const { return !fresh.empty() || !notes.empty(); }
};

void Watcher::scanSlot(int index, SlotWatch::Cause cause, const Watch& watch) {
    SlotWatch& slot = slots_[index];
    // The scan's thread only posts; the result is taken up on the UI thread,
    // where a finished scan that is no longer the slot's changes nothing.
    auto finished = std::make_shared<const DirectoryScan*>(nullptr);
    auto scan = DirectoryScan::start(
        ports_.work, ports_.lister, slot.folder(), watch.ignore,
        [inbox = inbox_, this, index, finished] {
            inbox->post([this, index, finished] { scanFinished(index, *finished); });
        });
    *finished = scan.get();
    slot.startScan(std::move(scan), cause, ports_.clock.milliseconds());
    startChecking();
}

void Watcher::startChecking() {
    ports_.checkTimer.setInterval(kCheckMilliseconds);
    if (!ports_.checkTimer.isEnabled()) ports_.checkTimer.setEnabled(true);
}

void Watcher::scanFinished(int index, const DirectoryScan* scan) {
    if (!slots_[index].isLatest(scan)) return;
    if (std::holds_alternative<phase::TakingBaseline>(phase_)) {
        showBaselineProgress();
        maybeFinishBaseline();
    } else if (watching()) {
        maybeEvaluate(false);
    }
}

void Watcher::tick() {
    phase::Watching* watch = watching();
    if (!watch || watch->pausedUntil) return;
    // The last interval's results are compared now with whatever has come back.
    maybeEvaluate(true);
    watch = watching();
    if (!watch) return;
    for (int index = 0; index < kSlotCount; ++index) {
        SlotWatch& slot = slots_[index];
        // Nothing new while a scan is out, or its result still waits.
        if (isBlank(slot.folder()) || slot.awaited() || slot.scanOut()) continue;
        slot.clearDue();
        scanSlot(index, SlotWatch::Cause::interval, watch->watch);
    }
}

void Watcher::checkScans() {
    const std::int64_t now = ports_.clock.milliseconds();
    for (SlotWatch& slot : slots_) slot.noteHeadway(now);
    if (std::holds_alternative<phase::TakingBaseline>(phase_)) {
        showBaselineProgress();
        maybeFinishBaseline();
        return;
    }
    maybeEvaluate(false);
    if (!isActivating() && !isBusy()) ports_.checkTimer.setEnabled(false);
}

// Whether a slot the last interval started is still being read, and has not
// gone silent: its answer is worth waiting for, so that changes found
// together are reported together.
bool Watcher::intervalStillRuns() const {
    const std::int64_t now = ports_.clock.milliseconds();
    for (const SlotWatch& slot : slots_)
        if (slot.cause() == SlotWatch::Cause::interval && slot.awaited() && slot.scanOut() &&
            !slot.silentFor(now, kStragglerMilliseconds))
            return true;
    return false;
}

void Watcher::maybeEvaluate(bool closeInterval) {
    phase::Watching* watch = watching();
    if (!watch || watch->comparing || watch->pausedUntil) return;
    if (!closeInterval && intervalStillRuns()) return;
    for (const SlotWatch& slot : slots_)
        if (slot.hasResult() && !slot.scan()->error().empty())
            return failWatch(slot.scan()->error());
    Gathered gathered = gatherResults();
    if (!gathered.anything()) return;
    watch->comparing = true;
    // The scans' lines go with the work, so that they are freed where it runs.
    std::vector<int> eventSlots = gathered.eventSlots;
    runOn(
        ports_.background, inbox_,
        [baseline = baseline_, ranges = baselineRanges(),
         gathered = std::move(gathered)]() mutable {
            // The usual case: every slot that answered repeats its own part.
            const bool unchanged =
                gathered.notes.empty() &&
                std::all_of(gathered.fresh.begin(), gathered.fresh.end(), [&](int index) {
                    return partRepeats(*baseline, ranges[index], gathered.parts[index]);
                });
            if (unchanged) return Comparison{};
            return compareParts(*baseline, gathered.parts, std::move(gathered.notes));
        },
        [this, generation = generation_,
         eventSlots = std::move(eventSlots)](Comparison comparison) {
            if (generation == generation_) finishEvaluation(std::move(comparison), eventSlots);
        });
}

// Every slot's lines for the comparison: a fresh scan's, or the baseline's
// own for a slot that has nothing new; a slot read at activation that cannot
// be read now adds its note instead of its lines.
Watcher::Gathered Watcher::gatherResults() {
    Gathered gathered;
    const std::int64_t now = ports_.clock.milliseconds();
    for (int index = 0; index < kSlotCount; ++index) {
        SlotWatch& slot = slots_[index];
        const SlotWatch::BaselinePart& part = slot.baseline();
        gathered.parts[index] = {baseline_, part.range};
        if (slot.hasResult()) {
            if (slot.cause() == SlotWatch::Cause::event) gathered.eventSlots.push_back(index);
            std::shared_ptr<DirectoryScan> scan = slot.takeResult(now);
            const std::string& reason = slot.unreachableReason();
            if (reason.empty()) {
                gathered.parts[index] = SlotLines::all({scan, &scan->lines()});
                gathered.fresh.push_back(index);
            } else if (part.read && !slot.wasUnreachable()) {
                gathered.notes.push_back(unreachableLine(slot.folder(), reason));
            }
        } else if (slot.awaited() && slot.scanOut() && slot.silentFor(now, kNoAnswerMilliseconds)) {
            slot.giveUp();
            if (!part.read || slot.wasUnreachable()) continue;
            gathered.notes.push_back(unreachableLine(slot.folder(), "no answer for 30 s"));
        }
    }
    return gathered;
}

SlotRanges Watcher::baselineRanges() const {
    SlotRanges ranges{};
    for (int index = 0; index < kSlotCount; ++index) ranges[index] = slots_[index].baseline().range;
    return ranges;
}

void Watcher::finishEvaluation(Comparison comparison, std::vector<int> eventSlots) {
    phase::Watching* watch = watching();
    if (!watch) return;
    watch->comparing = false;
    if (!comparison.error.empty()) return failWatch(comparison.error);
    if (comparison.later.snapshot) {
        scan_ = std::move(comparison.later.snapshot);
        scanRanges_ = comparison.later.ranges;
    } else {
        scan_ = baseline_;  // the scans saw the baseline again
        scanRanges_ = baselineRanges();
    }
    if (!comparison.lines->empty()) return alert(std::move(comparison.lines));
    const std::int64_t now = ports_.clock.milliseconds();
    for (int index : eventSlots) slots_[index].foundNothing(now);
    scheduleDue();
    maybeEvaluate(false);
}

// File-system events

void Watcher::folderChanged(int index) {
    if (index < 0 || index >= kSlotCount) return;
    const bool takingBaseline = std::holds_alternative<phase::TakingBaseline>(phase_);
    const phase::Watching* watch = watching();
    // After the alert, events are dropped: Reactivate's catch-up reports what
    // changed meanwhile.
    if (!takingBaseline && (!watch || watch->pausedUntil)) return;
    slots_[index].eventCame(ports_.clock.milliseconds(), kSettleMilliseconds);
    if (watch) scheduleDue();
}

void Watcher::runDueScans() {
    ports_.dueTimer.setEnabled(false);
    phase::Watching* watch = watching();
    if (!watch) return;
    if (watch->pausedUntil) {
        if (ports_.clock.wallMilliseconds() >= *watch->pausedUntil) return resume();
        return scheduleDue();
    }
    const std::int64_t now = ports_.clock.milliseconds();
    for (int index = 0; index < kSlotCount; ++index) {
        SlotWatch& slot = slots_[index];
        if (!slot.due() || *slot.due() > now || slot.scanOut() || slot.awaited()) continue;
        slot.clearDue();
        scanSlot(index, SlotWatch::Cause::event, watch->watch);
    }
    scheduleDue();
}

// The due timer is set for the earliest of the event scans waiting, or for
// the pause's end but a minute at most.
void Watcher::scheduleDue() {
    const phase::Watching* watch = watching();
    if (watch && watch->pausedUntil) {
        const std::int64_t left = *watch->pausedUntil - ports_.clock.wallMilliseconds();
        ports_.dueTimer.setInterval(
            static_cast<int>(std::clamp<std::int64_t>(left, 1, kPauseCheckMilliseconds)));
        ports_.dueTimer.setEnabled(true);
        return;
    }
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    if (watch) {
        for (const SlotWatch& slot : slots_)
            if (slot.due() && !slot.scanOut() && !slot.awaited())
                earliest = std::min(earliest, *slot.due());
    }
    if (earliest == std::numeric_limits<std::int64_t>::max()) {
        ports_.dueTimer.setEnabled(false);
        return;
    }
    const std::int64_t wait = std::max<std::int64_t>(1, earliest - ports_.clock.milliseconds());
    ports_.dueTimer.setInterval(
        static_cast<int>(std::min<std::int64_t>(wait, std::numeric_limits<int>::max())));
    ports_.dueTimer.setEnabled(true);
}

// Pause

void Watcher::pause(std::int64_t milliseconds) {
    phase::Watching* watch = watching();
    if (!watch) return;
    watch->pausedUntil = ports_.clock.wallMilliseconds() + milliseconds;
    ports_.window.showPause(watch->pausedUntil);
    scheduleDue();
}

// The next scan compares with the activation's baseline, so whatever
// changed during the pause is reported at once.
void Watcher::resume() {
    phase::Watching* watch = watching();
    if (!watch || !watch->pausedUntil) return;
    watch->pausedUntil.reset();
    ports_.window.showPause(std::nullopt);
    scheduleDue();
    tick();
}

bool Watcher::isPaused() const {
    const auto* watch = std::get_if<phase::Watching>(&phase_);
    return watch && watch->pausedUntil;
}

}  // namespace vestrel
