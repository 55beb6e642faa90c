/*
 * Keeps one slot's scan state from clock values its caller passes in; nothing here starts a scan
 * by itself. startScan takes over a scan, noteHeadway and silentFor measure its silence, and
 * giveUp or takeResult ends the wait. eventCame sets a due time at once or, while a scan is out, a
 * flag that takeResult turns into one.
 */
#include "engine/slot_watch.h"

#include <algorithm>
#include <utility>

namespace vestrel {

void SlotWatch::beginWatch(const std::string& folder, std::int64_t now) {
    // A look at named entries is no read of the folder.
    const bool sameScanStillOut = scanOut() && scan_->slotText() == folder && !scan_->onlyNames();
    if (!sameScanStillOut) scan_.reset();
    folder_ = folder;
    state_ = sameScanStillOut ? State::scanning : State::idle;
    awaited_ = sameScanStillOut;
    cause_ = Cause::activation;
    baseline_ = {};
    eventDuringScan_ = false;
    due_.reset();
    notBefore_ = 0;
    pending_.clear();
    // The adopted scan gets a fresh silence period, but keeps its start time, so lastDuration()
    // covers its whole run.
    if (sameScanStillOut) lastHeadway_ = now;
}

void SlotWatch::startScan(std::shared_ptr<DirectoryScan> scan, Cause cause, std::int64_t now) {
    scan_ = std::move(scan);
    cause_ = cause;
    // Must be read before the state is overwritten on the next line.
    wasUnreachable_ = state_ == State::unreachable || state_ == State::stuck;
    state_ = State::scanning;
    awaited_ = true;
    progress_ = 0;
    lastHeadway_ = startedAt_ = now;
    eventDuringScan_ = false;
    due_.reset();
    pending_.clear();  // the new scan sees whatever came before it
}

void SlotWatch::noteHeadway(std::int64_t now) {
    if (!scanOut()) return;
    const std::uint64_t progress = scan_->progress();
    if (progress == progress_) return;
    progress_ = progress;
    lastHeadway_ = now;
}

bool SlotWatch::silentFor(std::int64_t now, std::int64_t milliseconds) const {
    return now - lastHeadway_ >= milliseconds;
}

void SlotWatch::giveUp() {
    awaited_ = false;
    state_ = State::stuck;
}

std::shared_ptr<DirectoryScan> SlotWatch::takeResult(std::int64_t now) {
    awaited_ = false;
    finishedAt_ = now;
    // Needs a scan to be held; this reference is used only before the scan is moved out at the
    // end.
    const ListStatus& status = scan_->status();
    foundOn_ = scan_->fileSystem();
    const FileSystemIdentity& before = baseline_.fileSystem;
    if (status.kind == ListStatus::Kind::failed)
        unreachableReason_ = status.reason;
    else if (status.ok() && before.device != 0 && !(foundOn_ == before))
        unreachableReason_ = "no longer mounted";
    else
        unreachableReason_.clear();
    state_ = unreachableReason_.empty() ? State::idle : State::unreachable;
    // A change that came while the scan was reading may have been missed by it.
    if (eventDuringScan_) due_ = std::max(now + settle_, notBefore_);
    eventDuringScan_ = false;
    return std::move(scan_);
}

void SlotWatch::eventCame(std::int64_t now, std::int64_t settleMilliseconds,
                          PendingEntries entries) {
    settle_ = settleMilliseconds;
    pending_.add(std::move(entries));
    if (scanOut()) {
        eventDuringScan_ = true;
        return;
    }
    // The first event fixes the time and later ones don't push it back: with 500 ms settling,
    // events at 0 and 300 give 500.
    if (!due_) due_ = std::max(now + settleMilliseconds, notBefore_);
}

PendingEntries SlotWatch::takePending() {
    PendingEntries taken;
    std::swap(taken, pending_);
    return taken;
}

void SlotWatch::foundNothing(std::int64_t now) {
    // A scan that ran 3000 ms, reported at 10000, holds event scans back until 16000.
    notBefore_ = now + 2 * lastDuration();
}

}  // namespace vestrel
