#include "engine/directory_scan.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>

#include "engine/earlier_paths.h"
#include "engine/entry_line.h"
#include "engine/stamp.h"
#include "engine/thread_start.h"

namespace vestrel {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

Snapshot::Detail detailOf(const EntryStatus& status) {
    return {status.size,
            status.modifiedSeconds * kNanosecondsPerSecond + status.modifiedNanoseconds};
}

}  // namespace

DirectoryScan::DirectoryScan(WorkPort& port, DirectoryLister& lister, std::string slotText,
                             std::shared_ptr<const NamePatterns> ignore, Finished onFinished,
                             SlotLines earlier)
    : port_(port),
      lister_(lister),
      slotText_(std::move(slotText)),
      ignore_(std::move(ignore)),
      onFinished_(std::move(onFinished)),
      earlier_(std::move(earlier)) {}

std::shared_ptr<DirectoryScan> DirectoryScan::start(
    std::shared_ptr<WorkPort> port, std::shared_ptr<DirectoryLister> lister, std::string slotText,
    std::shared_ptr<const NamePatterns> ignore, Finished onFinished, SlotLines earlier,
    std::optional<std::vector<std::string>> onlyNames) {
    auto scan =
        std::make_shared<DirectoryScan>(*port, *lister, std::move(slotText), std::move(ignore),
                                        std::move(onFinished), std::move(earlier));
    scan->portOwner_ = port;
    scan->onlyNames_ = std::move(onlyNames);
    scan->listerOwner_ = std::move(lister);
    if (scan->slotText_.empty()) {
        scan->run();
        return scan;
    }
    const std::string refused = port->startThread([scan] { scan->run(); });
    if (!refused.empty()) {
        // The directory could not be read: the slot's scan failed, as on a share that errs.
        tellThreadRefused("the scan of " + scan->slotText_, refused);
        scan->status_ =
            ListStatus::failed("no thread could be started to read it (" + refused + ")");
        scan->finished_.store(true, std::memory_order_release);
        if (scan->onFinished_) scan->onFinished_();
    }
    return scan;
}

std::shared_ptr<DirectoryScan> DirectoryScan::runHere(WorkPort& port, DirectoryLister& lister,
                                                      std::string slotText,
                                                      std::shared_ptr<const NamePatterns> ignore,
                                                      SlotLines earlier) {
    auto scan = std::make_shared<DirectoryScan>(port, lister, std::move(slotText),
                                                std::move(ignore), nullptr, std::move(earlier));
    scan->run();
    return scan;
}

void DirectoryScan::run() {
    try {
        scan();
    } catch (const std::exception& error) {
        error_ = error.what();
    }
    earlier_ = {};
    finished_.store(true, std::memory_order_release);
    if (onFinished_) onFinished_();
}

// On a local disk a stat costs the processor, so as many as there are cores;
// on a share it costs a round trip, so many more.
int DirectoryScan::inFlight(const OpenDirectory& directory) const {
    if (directory.remote()) return kRemoteInFlight;
    return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
}

void DirectoryScan::scan() {
    if (slotText_.empty()) return;
    std::unique_ptr<OpenDirectory> directory = lister_.open(slotText_, status_);
    if (!directory) return;
    fileSystem_ = directory->fileSystem();
    if (onlyNames_) return statNames(*directory);

    StatPipeline pipeline(port_, *directory, inFlight(*directory), progress_);
    const NamePatterns* ignore = ignore_ && !ignore_->empty() ? ignore_.get() : nullptr;
    // A name the earlier lines hold is stated from their bytes, not copied.
    EarlierPaths earlier(earlier_);
    std::string path = pathPlusName(slotText_, "");
    const std::size_t prefixLength = path.size();
    ListStatus listed = directory->readNames([&](std::string_view name) {
        if (ignore && ignore->matches(name)) return;
        path.resize(prefixLength);
        path.append(name);
        if (const auto k = earlier.find(path))
            pipeline.addStable(earlier_.source->added(*k).path.data() + prefixLength);
        else
            pipeline.add(name);
    });
    pipeline.finish();
    if (!pipeline.failure().ok())
        status_ = pipeline.failure();
    else if (!listed.ok())
        status_ = std::move(listed);
    if (status_.kind == ListStatus::Kind::missing) return;

    keepLines(pipeline);
}

// The pipeline's entries become lines one by one, and its memory goes as they
// do: the listing and its lines are never held whole at the same time.
void DirectoryScan::keepLines(StatPipeline& pipeline) {
    // The names found among the earlier lines again, by where they lie.
    EarlierPaths earlier(earlier_);
    // One buffer for every path of the directory: the prefix stays, the name changes.
    std::string path = pathPlusName(slotText_, "");
    const std::size_t prefixLength = path.size();
    for (std::size_t index = 0; index < pipeline.count(); ++index) {
        pipeline.releaseBefore(index);
        const StatPipeline::Entry entry = pipeline.entry(index);
        const auto k = earlier.findStored(entry.name.data(), prefixLength);
        if (entry.kind != ListStatus::Kind::ok) continue;  // gone since it was listed
        const std::int32_t stamp = dosStamp(entry.status.modifiedSeconds);
        if (k) {
            lines_.addSharingPath(*earlier_.source, *k, stamp, detailOf(entry.status),
                                  entry.status.identity);
            continue;
        }
        path.resize(prefixLength);
        path.append(entry.name);
        lines_.add(path, stamp, detailOf(entry.status), entry.status.identity);
    }
    pipeline.releaseBefore(SIZE_MAX);
    lines_.compactSharedPaths();
}

// A few entries, stated one after another: a thread pool would cost more
// than it saves. The lines come out as a whole scan would give them.
void DirectoryScan::statNames(OpenDirectory& directory) {
    const NamePatterns* ignore = ignore_ && !ignore_->empty() ? ignore_.get() : nullptr;
    std::string path = pathPlusName(slotText_, "");
    const std::size_t prefixLength = path.size();
    for (const std::string& name : *onlyNames_) {
        progress_.listed.fetch_add(1, std::memory_order_relaxed);
        if (ignore && ignore->matches(name)) continue;
        EntryStatus status;
        ListStatus stated = directory.stat(name.c_str(), status);
        progress_.examined.fetch_add(1, std::memory_order_relaxed);
        if (stated.kind == ListStatus::Kind::missing) continue;  // gone, or never there
        if (!stated.ok()) {
            status_ = std::move(stated);
            return;
        }
        path.resize(prefixLength);
        path.append(name);
        lines_.add(path, dosStamp(status.modifiedSeconds), detailOf(status), status.identity);
    }
}

}  // namespace vestrel
