/*
 * Drives a SerialQueue on a ManualWorkPort, so the test decides when work happens: it gives the
 * queue tasks, calls runQueued, then reads what the tasks left in a vector or a flag. The
 * parameterised tests run once for a pool queue and once for a queue with its own thread. The
 * others cover a port that refuses threads, and the port itself, with its clock and with a
 * directory scan.
 */
#include "engine/serial_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/directory_scan.h"
#include "platform/posix_directory_lister.h"
#include "tests/support/file_test_support.h"
#include "tests/support/manual_work_port.h"
#include "tests/support/refused_thread_starts.h"

namespace vestrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Each kind of queue on a port stepped by hand: nothing runs before the
// port runs it, tasks keep their order, and a task given while the queue is
// being run joins the same run.
class SerialQueueTest : public ::testing::TestWithParam<SerialQueue::Runs> {
  protected:
    // The fixture keeps its own reference, so the port can still be stepped after a queue on it is
    // destroyed.
    std::shared_ptr<testing::ManualWorkPort> port_ = std::make_shared<testing::ManualWorkPort>();
    std::vector<std::string> ran_;
};

// "c" is queued from inside "a", when "b" is already waiting, so the order a, b, c shows that a
// nested task goes to the end and is not run on the spot.
TEST_P(SerialQueueTest, RunsItsTasksInOrderOnlyWhenThePortRunsThem) {
    SerialQueue queue(port_, GetParam());
    queue.run([&] {
        ran_.push_back("a");
        queue.run([&] { ran_.push_back("c"); });
    });
    queue.run([&] { ran_.push_back("b"); });
    EXPECT_THAT(ran_, IsEmpty());
    EXPECT_EQ(port_->runQueued(), 1);  // one run of the port serves every task
    EXPECT_THAT(ran_, ElementsAre("a", "b", "c"));
    EXPECT_EQ(port_->threadsStarted(), GetParam() == SerialQueue::Runs::onOwnThread ? 1 : 0);

    queue.run([&] { ran_.push_back("d"); });  // idle again: a new run
    EXPECT_EQ(port_->runQueued(), 1);
    EXPECT_THAT(ran_, ElementsAre("a", "b", "c", "d"));
}

TEST_P(SerialQueueTest, ADestroyedQueueDropsWhatItHadNotBegun) {
    auto queue = std::make_unique<SerialQueue>(port_, GetParam());
    // The count is one here; the copy captured by the task holds it higher until that task is
    // destroyed.
    auto kept = std::make_shared<int>(0);
    queue->run([&, kept] { ran_.push_back("never"); });
    queue.reset();
    EXPECT_EQ(kept.use_count(), 1);  // the task, and what it held, are gone
    // Steps whatever the port still holds for the queue that is gone: it must not bring the task
    // back.
    port_->runQueued();
    EXPECT_THAT(ran_, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SerialQueueTest,
                         ::testing::Values(SerialQueue::Runs::onPool,
                                           SerialQueue::Runs::onOwnThread));

TEST(SerialQueueRefusedTest, WithoutAThreadTheTasksWaitingAreRefusedWithOneLine) {
    testing::RefusedThreadStarts heard;  // where the line goes
    auto port = std::make_shared<testing::ManualWorkPort>();
    port->refuseThreads("Resource temporarily unavailable");
    // The name given here and the reason given to refuseThreads make up the line expected below.
    SerialQueue queue(port, SerialQueue::Runs::onOwnThread, "the settings writer");
    bool ran = false;
    queue.run([&] { ran = true; });
    port->runQueued();
    EXPECT_FALSE(ran);
    EXPECT_THAT(heard.lines(), ElementsAre("vestrel: could not start the settings writer: "
                                           "Resource temporarily unavailable"));

    // An empty reason ends the refusal. The same queue is used again, so being refused once must
    // not leave it stuck.
    port->refuseThreads("");
    queue.run([&] { ran = true; });
    port->runQueued();
    EXPECT_TRUE(ran);
}

// The tasks are given latest first. At 99 ms the 100 ms task is still one short, so only the
// undelayed one runs; at 99 + 1000 = 1099 ms both are due and run by due time.
TEST(ManualWorkPortTest, DelayedTasksComeDueAsTheClockMovesInTheOrderOfTheirTimes) {
    testing::ManualWorkPort port;
    std::vector<std::string> ran;
    port.runAfter(300ms, [&] { ran.push_back("late"); });
    port.runAfter(100ms, [&] { ran.push_back("early"); });
    port.runSoon([&] { ran.push_back("now"); });
    const std::int64_t start = port.clock().milliseconds();
    port.advance(99ms);
    port.runQueued();
    EXPECT_THAT(ran, ElementsAre("now"));
    port.advance(1000ms);
    port.runQueued();
    EXPECT_THAT(ran, ElementsAre("now", "early", "late"));
    EXPECT_EQ(port.clock().milliseconds() - start, 1099);
}

TEST(ManualWorkPortTest, AScanRunsWhenThePortRunsItsThread) {
    testing::TemporaryDirectory directory;
    for (const char* name : {"a", "b", "c"}) testing::writeBytes(directory / name, name);
    auto port = std::make_shared<testing::ManualWorkPort>();
    bool told = false;
    // Starting asks the port for a thread but scans nothing yet; the three files written above
    // become the three lines counted at the end.
    const auto scan = DirectoryScan::start(port, std::make_shared<PosixDirectoryLister>(),
                                           directory.path(), nullptr, [&] { told = true; });
    EXPECT_FALSE(scan->finished());
    EXPECT_EQ(port->threadsStarted(), 1);
    port->runQueued();
    EXPECT_TRUE(told);
    ASSERT_TRUE(scan->finished());
    EXPECT_TRUE(scan->status().ok());
    EXPECT_EQ(scan->lines().count(), 3u);
}

}  // namespace
}  // namespace vestrel
