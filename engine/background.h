#pragma once

#include <memory>
#include <thread>
#include <utility>

#include "engine/inbox.h"

namespace vestrel {

// Runs work() on a thread of its own and hands what it answers to done() on
// the user-interface thread, through the inbox (so not at all once it is
// closed). For finite work: a comparison, putting a snapshot together.
template <typename Work, typename Done>
void runInBackground(const std::shared_ptr<Inbox>& inbox, Work work, Done done) {
    std::thread([inbox, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        inbox->post([done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
        });
    }).detach();
}

}  // namespace vestrel
