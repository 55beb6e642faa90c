#pragma once

#include <memory>
#include <string>

#include "engine/executor.h"
#include "engine/work_port.h"

namespace vestrel {

// Runs the tasks given one after another, in order, through a WorkPort:
// either on its pool (finite work) or on a thread of its own that is
// started whenever tasks wait and ends when none is left (work that may hang
// on a share: the settings file, the sound). Destroying the queue drops the
// tasks not begun and never waits for the one running. Where the port gives
// no thread, one line says so and the tasks waiting are refused.
class SerialQueue final : public Executor {
  public:
    enum class Runs { onPool, onOwnThread };

    // `what` names the thread in the line told when it cannot start.
    SerialQueue(std::shared_ptr<WorkPort> port, Runs runs, std::string what = "a worker thread");
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void run(std::function<void()> task) override;

  private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

}  // namespace vestrel
