/*
 * Checks the open flag twice, on posting and as the task starts.
 */
#include "engine/inbox.h"

namespace vestrel {

void Inbox::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    queue_.post([self = shared_from_this(), task = std::move(task)] {
        // isOpen has released mutex_ by now, so the task may itself post or close.
        if (self->isOpen()) task();
    });
}

void Inbox::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

bool Inbox::isOpen() {
    std::lock_guard lock(mutex_);
    return open_;
}

}  // namespace vestrel
