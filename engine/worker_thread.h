#pragma once

#include <memory>

#include "engine/executor.h"

namespace vestrel {

// One thread that runs tasks in order. Destroying it never waits for a task
// stuck in the system: the thread then ends with the process. Where the
// system has no thread to give, one line says so and the tasks given are
// refused until a thread can be started (tried again at each task).
class WorkerThread final : public Executor {
  public:
    WorkerThread();
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void run(std::function<void()> task) override;

  private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};

}  // namespace vestrel
