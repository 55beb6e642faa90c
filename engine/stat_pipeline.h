#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "engine/directory_lister.h"
#include "engine/running_threads.h"
#include "engine/work_port.h"

namespace vestrel {

// States the names of one directory with up to `inFlight` requests at once
// while they are still being read: the reader adds names in listing order,
// worker threads from the port state them, and the results stay in that order. Written for
// this job because it must keep the listing's order and stop at the first
// failure; a general thread pool gives neither.
class StatPipeline {
  public:
    struct Entry {
        std::string_view name;
        ListStatus::Kind kind;
        EntryStatus status;
    };

    // How far a pipeline has got, readable from any thread while it runs.
    struct Progress {
        std::atomic<std::uint64_t> listed{0};
        std::atomic<std::uint64_t> examined{0};
    };

    StatPipeline(WorkPort& port, OpenDirectory& directory, int inFlight, Progress& progress);
    StatPipeline(const StatPipeline&) = delete;
    StatPipeline& operator=(const StatPipeline&) = delete;
    // Waits for the workers (see finish()).
    ~StatPipeline();

    // Adds the next name of the listing; the reader's thread only.
    void add(std::string_view name);
    // The same for a NUL-terminated name that stays where it is while the
    // pipeline lives: it is not copied.
    void addStable(const char* name);
    // No more names: the calling thread helps with the rest, then waits for
    // every worker. Blocks for as long as any stat does.
    void finish();

    // After finish(): the names in listing order with what their stat gave,
    // up to (not including) the first one that failed; and that failure.
    std::size_t count() const { return complete_; }
    Entry entry(std::size_t index) const;
    const ListStatus& failure() const { return failure_; }
    // After finish(): the entries before `index` are read no more, and their
    // memory is given back at once, for whatever is built from them.
    void releaseBefore(std::size_t index);

  private:
    static constexpr std::size_t kBlockSize = 1024;
    struct Block;

    void place(const char* name);
    void publish();
    void addWorker();
    void work();
    bool claim(std::size_t& first, std::size_t& last);
    void settle();
    const char* store(std::string_view name);

    WorkPort& port_;
    OpenDirectory& directory_;
    const int inFlight_;
    const std::size_t claimSize_;
    Progress& progress_;

    std::mutex mutex_;
    std::condition_variable more_;
    std::vector<std::unique_ptr<Block>> blocks_;  // grows under mutex_; blocks never move
    std::size_t added_ = 0;                       // reader's count, published below
    std::size_t available_ = 0;
    std::size_t claimed_ = 0;
    bool reading_ = true;
    std::atomic<bool> failed_{false};
    std::size_t firstFailure_ = SIZE_MAX;
    ListStatus failure_;
    std::size_t complete_ = 0;
    int workers_ = 0;  // started
    RunningThreads running_;
    bool workersRefused_ = false;  // the system gave no more threads

    // Names, NUL-terminated, in chunks that never move, and the index of the
    // first name in each.
    std::vector<std::unique_ptr<char[]>> nameChunks_;
    std::vector<std::size_t> nameChunkFirst_;
    std::size_t releasedBlocks_ = 0;
    std::size_t releasedNameChunks_ = 0;
    std::size_t nameUsed_ = 0;
    std::size_t nameChunkSize_ = 0;
};

}  // namespace vestrel
