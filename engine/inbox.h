#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "engine/ui_queue.h"

namespace vestrel {

// Where background threads hand their results to the user-interface thread.
// Once closed (its owner is going away), tasks are dropped, both those posted
// later and those still waiting in the queue.
class Inbox : public std::enable_shared_from_this<Inbox> {
  public:
    explicit Inbox(UiQueue& queue) : queue_(queue) {}

    // From any thread.
    void post(std::function<void()> task);
    // From the user-interface thread.
    void close();

  private:
    bool isOpen();

    UiQueue& queue_;
    std::mutex mutex_;
    bool open_ = true;
};

}  // namespace vestrel
