#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/thread_start.h"

namespace vestrel::testing {

// While one lives, every thread start fails as on a system that has no
// thread to give, and the lines saying so are kept here instead of going to
// stderr.
class RefusedThreadStarts {
  public:
    RefusedThreadStarts() {
        setThreadStartReport([heard = heard_](const std::string& line) {
            std::lock_guard lock(heard->mutex);
            heard->lines.push_back(line);
        });
        setThreadStartsRefused(true);
    }
    ~RefusedThreadStarts() {
        setThreadStartsRefused(false);
        setThreadStartReport({});
    }
    RefusedThreadStarts(const RefusedThreadStarts&) = delete;
    RefusedThreadStarts& operator=(const RefusedThreadStarts&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(heard_->mutex);
        return heard_->lines;
    }

  private:
    struct Heard {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Heard> heard_ = std::make_shared<Heard>();
};

}  // namespace vestrel::testing
