#pragma once

#include <functional>

namespace vestrel {

// Somewhere to run work that may block (opening a sound file on a share)
// without holding up the user-interface thread.
class Executor {
  public:
    virtual ~Executor() = default;
    // Returns at once; tasks run one after another, in the order given.
    virtual void run(std::function<void()> task) = 0;
};

}  // namespace vestrel
