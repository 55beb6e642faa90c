// The watch's scans: the interval, file-system events, the check timer, the
// comparison of what came back, and the pause.
#include <algorithm>
#include <limits>

#include "engine/background.h"
#include "engine/report_line_kind.h"
#include "engine/watcher.h"

namespace vestrel {

namespace {

ChangeRecord unreachable(int slot, std::string_view folder, std::string_view reason) {
    return {slot, ReportLineKind::unreachable, folder, reason, std::nullopt, std::nullopt};
}

}  // namespace

// What came back since the last comparison, ready for the next one.
struct Watcher::Gathered {
    SlotParts parts;
    std::vector<int> fresh;       // slots with a new scan among the parts
    std::vector<int> eventSlots;  // of those, the ones an event asked for
    // The folders found unreachable (shared: the work goes in a std::function).
    std::shared_ptr<ChangeRecords> notes = std::make_shared<ChangeRecords>();
    FolderDevices devices{};  // where each part's folder was found
    SlotLooks looks;          // fresh slots that looked at named entries only
    bool anything() const { return !fresh.empty() || !notes->empty(); }
    bool anyLook() const {
        return std::any_of(looks.begin(), looks.end(), [](const auto& look) { return look; });
    }
};

void Watcher::scanSlot(int index, SlotWatch::Cause cause, const Watch& watch,
                       std::optional<std::vector<std::string>> onlyNames) {
    SlotWatch& slot = slots_[index];
    // The scan's thread only posts; the result is taken up on the UI thread,
    // where a finished scan that is no longer the slot's changes nothing.
    auto finished = std::make_shared<const DirectoryScan*>(nullptr);
    // The scan shares the path bytes of the lines the baseline holds for the slot.
    auto scan = DirectoryScan::start(
        ports_.work, ports_.lister, slot.folder(), watch.ignore,
        [inbox = inbox_, this, index, finished] {
            inbox->post([this, index, finished] { scanFinished(index, *finished); });
        },
        onlyNames ? SlotLines{} : SlotLines{baseline_, slot.baseline().range},
        std::move(onlyNames));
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
    } else if (scanning()) {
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
    phase::Watching* watch = scanning();
    if (!watch || watch->comparing || watch->pausedUntil) return;
    if (!closeInterval && intervalStillRuns()) return;
    for (const SlotWatch& slot : slots_)
        if (slot.hasResult() && !slot.scan()->error().empty())
            return failWatch(slot.scan()->error());
    Gathered gathered = gatherResults();
    if (!gathered.anything()) return scheduleDue();
    watch->comparing = true;
    // The scans' lines go with the work, so that they are freed where it runs.
    std::vector<int> eventSlots = gathered.eventSlots;
    std::vector<int> fresh = gathered.fresh;
    SlotLooks looks = gathered.looks;
    runOn(
        ports_.background, inbox_,
        [baseline = baseline_, ranges = baselineRanges(), devices = baselineDevices(),
         gathered = std::move(gathered)]() mutable {
            if (gathered.anyLook())
                return compareLooks(*baseline, ranges, std::move(gathered.parts), gathered.looks,
                                    gathered.fresh, std::move(*gathered.notes),
                                    {.startDevices = devices, .scanDevices = gathered.devices});
            // The usual case: every slot that answered repeats its own part.
            const bool unchanged =
                gathered.notes->empty() &&
                std::all_of(gathered.fresh.begin(), gathered.fresh.end(), [&](int index) {
                    return partRepeats(*baseline, ranges[index], gathered.parts[index]);
                });
            if (unchanged) return Comparison{};
            return compareParts(
                *baseline, gathered.parts, std::move(*gathered.notes),
                {.startRanges = ranges, .startDevices = devices, .scanDevices = gathered.devices});
        },
        [this, generation = generation_, eventSlots = std::move(eventSlots),
         fresh = std::move(fresh), looks = std::move(looks)](Comparison comparison) mutable {
            if (generation == generation_)
                finishEvaluation(std::move(comparison), eventSlots, fresh, std::move(looks));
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
        gathered.devices[index] = part.fileSystem.device;
        if (slot.hasResult()) {
            if (slot.cause() == SlotWatch::Cause::event) gathered.eventSlots.push_back(index);
            std::shared_ptr<DirectoryScan> scan = slot.takeResult(now);
            const std::string& reason = slot.unreachableReason();
            const auto& looked = scan->onlyNames();
            if (looked && scan->status().kind == ListStatus::Kind::missing) {
                // The folder itself is gone: only a read of it tells what that means.
                slot.eventCame(now, kSettleMilliseconds);
            } else if (reason.empty()) {
                gathered.parts[index] = SlotLines::all({scan, &scan->lines()});
                gathered.devices[index] = slot.foundOn().device;
                gathered.fresh.push_back(index);
                if (looked)
                    gathered.looks[index] =
                        EntryLook{slot.folder(), {scan, &*looked}, gathered.parts[index]};
            } else if (part.read && !slot.wasUnreachable()) {
                gathered.notes->add(unreachable(index, slot.folder(), reason));
            }
        } else if (slot.awaited() && slot.scanOut() && slot.silentFor(now, kNoAnswerMilliseconds)) {
            slot.giveUp();
            if (!part.read || slot.wasUnreachable()) continue;
            gathered.notes->add(unreachable(index, slot.folder(), "no answer for 30 s"));
        }
    }
    return gathered;
}

FolderDevices Watcher::baselineDevices() const {
    FolderDevices devices{};
    for (int index = 0; index < kSlotCount; ++index)
        devices[index] = slots_[index].baseline().fileSystem.device;
    return devices;
}

SlotRanges Watcher::baselineRanges() const {
    SlotRanges ranges{};
    for (int index = 0; index < kSlotCount; ++index) ranges[index] = slots_[index].baseline().range;
    return ranges;
}

void Watcher::finishEvaluation(Comparison comparison, std::vector<int> eventSlots,
                               std::vector<int> fresh, SlotLooks looks) {
    phase::Watching* watch = scanning();
    if (!watch) return;
    watch->comparing = false;
    if (!comparison.error.empty()) return failWatch(comparison.error);
    const Assembled baseline{baseline_, baselineRanges()};
    if (auto* settling = std::get_if<phase::Settling>(&phase_)) {
        // Compared with the baseline, as before the alert; what the alert
        // saw follows, so that Reactivate tells none of it again.
        alertScan_.take(fresh, looks, comparison.later, baseline);
        addToAlert(*settling, *comparison.records);
    } else if (!comparison.records->empty()) {
        // The scans saw the baseline again, but for what looks found.
        alertScan_ = AlertScan::of(comparison.later.snapshot ? comparison.later : baseline);
        if (!comparison.later.snapshot) alertScan_.looks = std::move(looks);
        return alert(std::move(comparison.records));
    }
    const std::int64_t now = ports_.clock.milliseconds();
    if (comparison.records->empty())
        for (int index : eventSlots) slots_[index].foundNothing(now);
    scheduleDue();
    maybeEvaluate(false);
}

// File-system events

void Watcher::folderChanged(int index, PendingEntries entries) {
    if (index < 0 || index >= kSlotCount) return;
    const bool takingBaseline = std::holds_alternative<phase::TakingBaseline>(phase_);
    const phase::Watching* watch = scanning();
    // Once the alert has settled, events are dropped: Reactivate's catch-up
    // reports what changed meanwhile.
    if (!takingBaseline && (!watch || watch->pausedUntil)) return;
    const std::int64_t now = ports_.clock.milliseconds();
    if (auto* settling = std::get_if<phase::Settling>(&phase_)) settling->alert.eventCame(now);
    slots_[index].eventCame(now, kSettleMilliseconds, std::move(entries));
    if (watch) scheduleDue();
}

void Watcher::runDueScans() {
    ports_.dueTimer.setEnabled(false);
    if (settlingEnded()) return;
    phase::Watching* watch = scanning();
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
        scanSlot(index, SlotWatch::Cause::event, watch->watch, entriesToLookAt(slot));
    }
    scheduleDue();
}

// The named entries alone, while the rest of the slot is known to repeat its
// baseline part (it was read then and every scan since found it so) and they
// are few; otherwise the whole folder is read.
std::optional<std::vector<std::string>> Watcher::entriesToLookAt(SlotWatch& slot) {
    const PendingEntries pending = slot.takePending();
    const SlotWatch::BaselinePart& part = slot.baseline();
    if (pending.whole() || pending.names().empty() || !part.read ||
        slot.state() != SlotWatch::State::idle)
        return std::nullopt;
    const std::size_t entries = part.range.end - part.range.begin;
    if (pending.names().size() > std::max(kLookedNamesAlways, entries / 4)) return std::nullopt;
    return std::vector<std::string>(pending.names().begin(), pending.names().end());
}

// The due timer is set for the earliest of the event scans waiting and the
// end of an alert's settling, or for the pause's end but a minute at most.
// A settling whose time has come ends here.
void Watcher::scheduleDue() {
    if (settlingEnded()) return;
    const phase::Watching* watch = scanning();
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
    if (const auto* settling = std::get_if<phase::Settling>(&phase_))
        // What is still out ends the settling as it comes back.
        earliest = std::min(
            earliest, settlingScansOut() ? settling->alert.latestEnd() : settling->alert.endsAt());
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
