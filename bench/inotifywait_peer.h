#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "engine/running_threads.h"
#include "engine/work_port.h"

namespace vestrel::bench {

// `inotifywait -m` on a directory, for comparison: when it printed the line
// for each file created there. Not ok() where inotifywait is missing.
class InotifywaitPeer {
  public:
    using Clock = std::chrono::steady_clock;

    // Returns once inotifywait's watch is in place; reads its lines on a
    // thread from the port.
    InotifywaitPeer(WorkPort& port, const std::string& directory);
    ~InotifywaitPeer();
    InotifywaitPeer(const InotifywaitPeer&) = delete;
    InotifywaitPeer& operator=(const InotifywaitPeer&) = delete;

    bool ok() const { return ok_; }
    // When the line naming the created file came; none within a few seconds.
    std::optional<Clock::time_point> printedAt(const std::string& name);

  private:
    void readLines();

    pid_t pid_ = -1;
    int out_ = -1;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable printed_;
    std::map<std::string, Clock::time_point> lines_;
    RunningThreads reader_;
};

}  // namespace vestrel::bench
