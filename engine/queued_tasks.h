#pragma once

#include <chrono>
#include <future>
#include <memory>

#include "engine/executor.h"

namespace vestrel {

// Whether every task given to the executor before this call has run by the
// deadline. A task stuck in the system keeps its own share of the marker, so
// giving up on it is safe.
inline bool waitForQueuedTasks(Executor& executor, std::chrono::steady_clock::time_point deadline) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    executor.run([done] { done->set_value(); });
    return ran.wait_until(deadline) == std::future_status::ready;
}

}  // namespace vestrel
