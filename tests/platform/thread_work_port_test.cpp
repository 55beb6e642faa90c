/*
 * Runs ThreadWorkPort on real threads to check the order of its tasks, its idle check and its end
 * while work is still out. Promises and futures hold tasks back and tell when they have ended, so
 * the tests steer the order of events instead of sleeping.
 */
#include "platform/thread_work_port.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vestrel {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Bounds a wait that would otherwise hang; a wait that succeeds returns at once.
constexpr auto patience = 20s;

std::chrono::steady_clock::time_point inPatience() {
    return std::chrono::steady_clock::now() + patience;
}

TEST(ThreadWorkPortTest, DelayedTasksRunInTheOrderOfTheirTimesAfterTasksGivenNow) {
    ThreadWorkPort port(1);
    std::mutex mutex;
    std::vector<std::string> ran;
    const auto note = [&](std::string what) {
        std::lock_guard lock(mutex);
        ran.push_back(std::move(what));
    };
    std::promise<void> last;
    // Handed over in reverse of the expected order, so a port running them as given would note
    // later, sooner, now.
    port.runAfter(60ms, [&] {
        note("later");
        last.set_value();
    });
    port.runAfter(20ms, [&] { note("sooner"); });
    port.runSoon([&] { note("now"); });
    ASSERT_EQ(last.get_future().wait_for(patience), std::future_status::ready);
    // Needed even now: if the order were wrong, another task could still be adding its note.
    std::lock_guard lock(mutex);
    EXPECT_THAT(ran, ElementsAre("now", "sooner", "later"));
}

// The program ends normally only when nothing of the port's is still out.
TEST(ThreadWorkPortTest, IsIdleOnlyOnceEveryThreadOfItsOwnAndEveryPoolTaskHasEnded) {
    ThreadWorkPort port;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_EQ(port.startThread([released] { released.wait(); }), "");
    port.runSoon([released] { released.wait(); });
    // A deadline of now asks without waiting; both tasks still block on `released`.
    EXPECT_FALSE(port.waitUntilIdle(std::chrono::steady_clock::now()));
    release.set_value();
    EXPECT_TRUE(port.waitUntilIdle(inPatience()));
}

// A thread stuck in the kernel keeps what it uses; the port's owner need not wait for it.
TEST(ThreadWorkPortTest, APortGoesWithoutWaitingForAThreadOfItsOwnThatLivesOn) {
    auto port = std::make_unique<ThreadWorkPort>();
    std::promise<void> release;
    std::promise<void> ended;
    auto kept = std::make_shared<int>(7);
    ASSERT_EQ(port->startThread([released = release.get_future().share(), &ended, kept] {
        released.wait();
        ended.set_value();
    }),
              "");
    // The thread is still blocked here, so a port that joined it would never reach the release
    // below.
    port.reset();
    release.set_value();
    ASSERT_EQ(ended.get_future().wait_for(patience), std::future_status::ready);
    EXPECT_EQ(*kept, 7);
}

// Where a pool task holds the last share of the port, the pool still stops cleanly.
TEST(ThreadWorkPortTest, APoolTaskMayHoldTheLastShareOfItsPort) {
    auto port = std::make_shared<ThreadWorkPort>();
    std::promise<void> go;
    std::promise<void> done;
    port->runSoon([port, started = go.get_future().share(), &done]() mutable {
        started.wait();
        port.reset();
        done.set_value();
    });
    // Must come before `go`: otherwise the task could drop its share first and the port would end
    // in the test's thread.
    port.reset();
    go.set_value();
    EXPECT_EQ(done.get_future().wait_for(patience), std::future_status::ready);
}

}  // namespace
}  // namespace vestrel
