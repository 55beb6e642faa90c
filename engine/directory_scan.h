#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/directory_lister.h"
#include "engine/name_patterns.h"
#include "engine/slot_comparison.h"
#include "engine/snapshot.h"
#include "engine/stat_pipeline.h"
#include "engine/work_port.h"

namespace vestrel {

// One scan of the directory that a watched slot names: the names are listed,
// then stated with many requests in flight, and the lines come out exactly as
// the one-at-a-time listing would add them (listing order, vanished entries
// left out). A scan runs on a thread of its own and is shared by whoever waits
// for it: a stuck scan is simply never waited for again, and its thread ends
// with the process.
class DirectoryScan : public std::enable_shared_from_this<DirectoryScan> {
  public:
    // Requests in flight on a network or FUSE file system, where each stat is
    // a round trip to a server.
    static constexpr int kRemoteInFlight = 64;

    using Finished = std::function<void()>;

    // Starts scanning on a thread of its own from the port; onFinished runs on
    // that thread once the result is there. An empty text lists nothing and
    // finishes at once. Names that ignore matches are left out, never stated.
    // Lines whose paths `earlier` (the folder's lines of an earlier snapshot)
    // holds too share its path bytes. Given onlyNames, the directory is not
    // listed: only those entries are stated, and lines() holds those that
    // exist, in the order given.
    static std::shared_ptr<DirectoryScan> start(
        std::shared_ptr<WorkPort> port, std::shared_ptr<DirectoryLister> lister,
        std::string slotText, std::shared_ptr<const NamePatterns> ignore, Finished onFinished,
        SlotLines earlier = {}, std::optional<std::vector<std::string>> onlyNames = std::nullopt);
    // Scans in the calling thread (its helpers from the port) and answers when done.
    static std::shared_ptr<DirectoryScan> runHere(
        WorkPort& port, DirectoryLister& lister, std::string slotText,
        std::shared_ptr<const NamePatterns> ignore = nullptr, SlotLines earlier = {});

    const std::string& slotText() const { return slotText_; }
    // The entries a scan of named entries looked at; none for a whole scan.
    const std::optional<std::vector<std::string>>& onlyNames() const { return onlyNames_; }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Names read plus entries examined: grows while the scan makes headway.
    std::uint64_t progress() const {
        return progress_.listed.load(std::memory_order_relaxed) + examined();
    }
    // Entries examined so far.
    std::uint64_t examined() const { return progress_.examined.load(std::memory_order_relaxed); }

    // Only once finished(). ok: lines() holds the whole directory; missing:
    // no such directory, no lines; failed: the directory or an entry could not
    // be read, and lines() holds what came before the failure.
    const ListStatus& status() const { return status_; }
    // Set when the lines could not be kept ("Unable to insert a line").
    const std::string& error() const { return error_; }
    const Snapshot& lines() const { return lines_; }
    // The file system the directory was found on; only once finished() and
    // the directory could be opened.
    const FileSystemIdentity& fileSystem() const { return fileSystem_; }

    DirectoryScan(WorkPort& port, DirectoryLister& lister, std::string slotText,
                  std::shared_ptr<const NamePatterns> ignore, Finished onFinished,
                  SlotLines earlier = {});

  private:
    void run();
    void scan();
    void statNames(OpenDirectory& directory);
    void keepLines(StatPipeline& pipeline);
    int inFlight(const OpenDirectory& directory) const;

    // The scan's thread owns the port and the lister it uses: the thread may
    // outlive everyone else.
    std::shared_ptr<WorkPort> portOwner_;
    std::shared_ptr<DirectoryLister> listerOwner_;
    WorkPort& port_;
    DirectoryLister& lister_;
    const std::string slotText_;
    const std::shared_ptr<const NamePatterns> ignore_;
    const Finished onFinished_;
    std::optional<std::vector<std::string>> onlyNames_;
    SlotLines earlier_;  // let go once the scan is done
    std::atomic<bool> finished_{false};
    StatPipeline::Progress progress_;
    ListStatus status_;
    std::string error_;
    Snapshot lines_;
    FileSystemIdentity fileSystem_;
};

}  // namespace vestrel
