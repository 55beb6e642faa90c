#pragma once

#include <memory>
#include <utility>

#include "engine/executor.h"
#include "engine/inbox.h"

namespace vestrel {

// Runs work() on the executor and hands what it answers to done() on the
// user-interface thread, through the inbox (so not at all once it is closed).
// The task owns what it captures: it may outlive whoever asked for it.
template <typename Work, typename Done>
void runOn(Executor& executor, const std::shared_ptr<Inbox>& inbox, Work work, Done done) {
    executor.run([inbox, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        inbox->post([done = std::move(done), result = std::move(result)]() mutable {
            done(std::move(result));
        });
    });
}

}  // namespace vestrel
