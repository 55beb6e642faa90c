#include "engine/directory_scan.h"

#include <algorithm>
#include <exception>
#include <thread>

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
                             std::shared_ptr<const NamePatterns> ignore, Finished onFinished)
    : port_(port),
      lister_(lister),
      slotText_(std::move(slotText)),
      ignore_(std::move(ignore)),
      onFinished_(std::move(onFinished)) {}

std::shared_ptr<DirectoryScan> DirectoryScan::start(std::shared_ptr<WorkPort> port,
                                                    std::shared_ptr<DirectoryLister> lister,
                                                    std::string slotText,
                                                    std::shared_ptr<const NamePatterns> ignore,
                                                    Finished onFinished) {
    auto scan = std::make_shared<DirectoryScan>(*port, *lister, std::move(slotText),
                                                std::move(ignore), std::move(onFinished));
    scan->portOwner_ = port;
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
                                                      std::shared_ptr<const NamePatterns> ignore) {
    auto scan = std::make_shared<DirectoryScan>(port, lister, std::move(slotText),
                                                std::move(ignore), nullptr);
    scan->run();
    return scan;
}

void DirectoryScan::run() {
    try {
        scan();
    } catch (const std::exception& error) {
        error_ = error.what();
    }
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

    StatPipeline pipeline(port_, *directory, inFlight(*directory), progress_);
    const NamePatterns* ignore = ignore_ && !ignore_->empty() ? ignore_.get() : nullptr;
    ListStatus listed = directory->readNames([&](std::string_view name) {
        if (!ignore || !ignore->matches(name)) pipeline.add(name);
    });
    pipeline.finish();
    if (!pipeline.failure().ok())
        status_ = pipeline.failure();
    else if (!listed.ok())
        status_ = std::move(listed);
    if (status_.kind == ListStatus::Kind::missing) return;

    // One buffer for every path of the directory: the prefix stays, the name changes.
    std::string path = pathPlusName(slotText_, "");
    const std::size_t prefixLength = path.size();
    for (std::size_t index = 0; index < pipeline.count(); ++index) {
        const StatPipeline::Entry entry = pipeline.entry(index);
        if (entry.kind != ListStatus::Kind::ok) continue;  // gone since it was listed
        path.resize(prefixLength);
        path.append(entry.name);
        lines_.add(path, dosStamp(entry.status.modifiedSeconds), detailOf(entry.status),
                   entry.status.identity);
    }
}

}  // namespace vestrel
