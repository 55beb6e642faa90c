#include "engine/stat_pipeline.h"

#include <algorithm>
#include <cstring>

#include "engine/thread_start.h"

namespace vestrel {

namespace {

constexpr std::size_t kNameChunkBytes = 256 * 1024;

}  // namespace

struct StatPipeline::Block {
    const char* names[kBlockSize];
    std::uint8_t kinds[kBlockSize];  // ListStatus::Kind, in a byte
    EntryStatus statuses[kBlockSize];
};

StatPipeline::StatPipeline(WorkPort& port, OpenDirectory& directory, int inFlight,
                           Progress& progress)
    : port_(port),
      directory_(directory),
      inFlight_(std::max(1, inFlight)),
      // Names are claimed in runs to spare the lock, and a worker is started
      // only for a run's worth of waiting names. Local stats take
      // microseconds, so long runs; on a share, short ones, so that no
      // worker is left idle while another still has names to do.
      claimSize_(directory.remote() ? 4 : 64),
      progress_(progress) {}

StatPipeline::~StatPipeline() {
    running_.waitAll();
}

const char* StatPipeline::store(std::string_view name) {
    const std::size_t bytes = name.size() + 1;
    if (nameChunks_.empty() || nameUsed_ + bytes > nameChunkSize_) {
        nameChunkSize_ = std::max(kNameChunkBytes, bytes);
        nameChunks_.push_back(std::make_unique_for_overwrite<char[]>(nameChunkSize_));
        nameChunkFirst_.push_back(added_);
        nameUsed_ = 0;
    }
    char* stored = nameChunks_.back().get() + nameUsed_;
    std::memcpy(stored, name.data(), name.size());
    stored[name.size()] = '\0';
    nameUsed_ += bytes;
    return stored;
}

void StatPipeline::add(std::string_view name) {
    place(store(name));
}

void StatPipeline::addStable(const char* name) {
    place(name);
}

void StatPipeline::place(const char* stored) {
    const std::size_t index = added_++;
    if (index % kBlockSize == 0) {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::make_unique<Block>());
    }
    // The slot is not published yet, so no worker reads it.
    blocks_[index / kBlockSize]->names[index % kBlockSize] = stored;
    progress_.listed.fetch_add(1, std::memory_order_relaxed);
    if (added_ - available_ >= claimSize_) publish();
}

void StatPipeline::publish() {
    std::size_t published, waiting;
    {
        std::lock_guard lock(mutex_);
        published = added_ - available_;
        available_ = added_;
        waiting = available_ - claimed_;
    }
    // One waiting worker per run of new names: waking them all for every name
    // would have dozens of threads fight over one lock for nothing.
    for (std::size_t runs = (published + claimSize_ - 1) / claimSize_; runs > 0; --runs)
        more_.notify_one();
    const auto workers = static_cast<std::size_t>(workers_);
    if (workers < static_cast<std::size_t>(inFlight_) && waiting >= (workers + 1) * claimSize_)
        addWorker();
}

// Where the system has no more threads to give, the workers there are (and
// the reader's thread, at finish) do the rest: slower, but every name is stated.
void StatPipeline::addWorker() {
    if (workersRefused_) return;
    const std::string refused = port_.startThread(running_.counted([this] { work(); }));
    if (refused.empty()) {
        ++workers_;
        return;
    }
    running_.refused();
    workersRefused_ = true;
    tellThreadRefused("another thread to read a directory's entries", refused);
}

void StatPipeline::finish() {
    {
        std::lock_guard lock(mutex_);
        available_ = added_;
        reading_ = false;
    }
    more_.notify_all();
    work();
    running_.waitAll();
    settle();
}

bool StatPipeline::claim(std::size_t& first, std::size_t& last) {
    std::unique_lock lock(mutex_);
    more_.wait(lock, [this] { return claimed_ < available_ || !reading_ || failed_; });
    if (failed_ || claimed_ == available_) return false;
    first = claimed_;
    // A run never crosses a block, so one block pointer serves it.
    last = std::min({available_, first + claimSize_, (first / kBlockSize + 1) * kBlockSize});
    claimed_ = last;
    return true;
}

void StatPipeline::work() {
    std::size_t first = 0, last = 0;
    while (claim(first, last)) {
        Block* block;
        {
            std::lock_guard lock(mutex_);
            block = blocks_[first / kBlockSize].get();
        }
        for (std::size_t index = first; index < last; ++index) {
            const std::size_t slot = index % kBlockSize;
            ListStatus status = directory_.stat(block->names[slot], block->statuses[slot]);
            block->kinds[slot] = static_cast<std::uint8_t>(status.kind);
            progress_.examined.fetch_add(1, std::memory_order_relaxed);
            if (status.kind == ListStatus::Kind::failed) {
                std::lock_guard lock(mutex_);
                if (index < firstFailure_) {
                    firstFailure_ = index;
                    failure_ = std::move(status);
                }
                failed_ = true;
                more_.notify_all();
                return;
            }
        }
    }
}

// Every claimed name has its result now; the complete run ends at the first
// failure, or at the last name claimed.
void StatPipeline::settle() {
    complete_ = std::min(claimed_, firstFailure_);
}

StatPipeline::Entry StatPipeline::entry(std::size_t index) const {
    const Block& block = *blocks_[index / kBlockSize];
    const std::size_t slot = index % kBlockSize;
    return {block.names[slot], static_cast<ListStatus::Kind>(block.kinds[slot]),
            block.statuses[slot]};
}

void StatPipeline::releaseBefore(std::size_t index) {
    const bool all = index >= added_;
    const std::size_t blocks = all ? blocks_.size() : index / kBlockSize;
    for (; releasedBlocks_ < blocks; ++releasedBlocks_) blocks_[releasedBlocks_].reset();
    // A chunk is done with once the next one's first name is reached.
    auto done = [&](std::size_t chunk) {
        return all || (chunk + 1 < nameChunks_.size() && nameChunkFirst_[chunk + 1] <= index);
    };
    for (; releasedNameChunks_ < nameChunks_.size() && done(releasedNameChunks_);
         ++releasedNameChunks_)
        nameChunks_[releasedNameChunks_].reset();
}

}  // namespace vestrel
