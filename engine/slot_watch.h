#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/directory_lister.h"
#include "engine/directory_scan.h"
#include "engine/pending_entries.h"
#include "engine/slot_comparison.h"

namespace vestrel {

// One watched slot on its own: its folder, its part of the baseline, its
// scan, and when a file-system event wants it scanned. Lives on the
// user-interface thread; only the scan runs elsewhere.
class SlotWatch {
  public:
    enum class State { idle, scanning, stuck, unreachable };
    // What started the slot's latest scan.
    enum class Cause { activation, interval, event };

    // Its part of the activation's baseline.
    struct BaselinePart {
        LineRange range;
        bool read = false;              // the folder could be read at activation
        FileSystemIdentity fileSystem;  // where it was found then
    };

    // A new watch of the folder: what the slot knew of an earlier watch goes,
    // except a scan of the same folder still out, which the new watch awaits.
    void beginWatch(const std::string& folder, std::int64_t now);
    const std::string& folder() const { return folder_; }
    State state() const { return state_; }

    void startScan(std::shared_ptr<DirectoryScan> scan, Cause cause, std::int64_t now);
    // A scan is out and has not finished.
    bool scanOut() const { return scan_ && !scan_->finished(); }
    // The latest scan's result is still to be used (or the scan still runs).
    bool awaited() const { return awaited_; }
    bool hasResult() const { return awaited_ && scan_ && scan_->finished(); }
    bool isLatest(const DirectoryScan* scan) const { return scan_.get() == scan; }
    Cause cause() const { return cause_; }
    const std::shared_ptr<DirectoryScan>& scan() const { return scan_; }

    // The check timer looks: a scan whose count grew made headway.
    void noteHeadway(std::int64_t now);
    bool silentFor(std::int64_t now, std::int64_t milliseconds) const;
    // A scan silent too long is no longer awaited; it is left to end whenever.
    void giveUp();
    // Known not to answer: another failure is no news.
    void markUnreachable() { state_ = State::unreachable; }

    // Hands over the finished scan and lets go of it, so that its lines are
    // freed wherever the taker is done with them, never held twice.
    // Unreachable: a listing that failed, or the folder now on another file
    // system than at activation.
    std::shared_ptr<DirectoryScan> takeResult(std::int64_t now);
    // Whether the slot was already unreachable or stuck before its latest scan.
    bool wasUnreachable() const { return wasUnreachable_; }
    // Why the scan last taken cannot stand for the folder; empty when it can.
    const std::string& unreachableReason() const { return unreachableReason_; }
    // The file system the scan last taken found the folder on.
    const FileSystemIdentity& foundOn() const { return foundOn_; }
    // How long the scan just taken ran.
    std::int64_t lastDuration() const { return finishedAt_ - startedAt_; }

    BaselinePart& baseline() { return baseline_; }
    const BaselinePart& baseline() const { return baseline_; }

    // A file-system event: scan after the settling time, and not before the
    // wait a fruitless event scan asked for. While a scan is out, the scan
    // after it is due. The entries named gather until a scan starts.
    void eventCame(std::int64_t now, std::int64_t settleMilliseconds,
                   PendingEntries entries = PendingEntries::wholeFolder());
    // What the events since the latest scan began asked to be looked at;
    // the slot forgets it.
    PendingEntries takePending();
    // When an event scan should start; nothing when none is wanted.
    std::optional<std::int64_t> due() const { return due_; }
    void clearDue() { due_.reset(); }
    // An event scan found nothing: the next waits twice as long as it ran.
    void foundNothing(std::int64_t now);

  private:
    std::string folder_;
    State state_ = State::idle;
    bool wasUnreachable_ = false;
    std::string unreachableReason_;
    FileSystemIdentity foundOn_;
    std::shared_ptr<DirectoryScan> scan_;
    Cause cause_ = Cause::activation;
    bool awaited_ = false;
    std::uint64_t progress_ = 0;
    std::int64_t lastHeadway_ = 0;
    std::int64_t startedAt_ = 0;
    std::int64_t finishedAt_ = 0;
    BaselinePart baseline_;
    bool eventDuringScan_ = false;
    std::int64_t settle_ = 0;
    std::optional<std::int64_t> due_;
    std::int64_t notBefore_ = 0;
    PendingEntries pending_;
};

}  // namespace vestrel
