/*
 * Makes the system refuse new threads and checks how a serial queue, a thread pool and a directory
 * scan cope. Each must say so in one line on stderr for a refused start, without running the
 * refused task on the caller's thread. A scan without its own thread ends as failed, while one
 * that merely lacks helpers still reads everything.
 */
#include "engine/thread_start.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "engine/directory_scan.h"
#include "engine/serial_queue.h"
#include "platform/posix_directory_lister.h"
#include "platform/thread_work_port.h"
#include "tests/support/controlled_lister.h"
#include "tests/support/file_test_support.h"
#include "tests/support/refused_thread_starts.h"

namespace vestrel {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// An upper bound for waiting on another thread. It is used up only when the awaited result does
// not come.
constexpr auto patience = 20s;

TEST(ThreadStartTest,
     AQueueWithoutAThreadSaysSoOnStderrRefusesItsTasksAndServesOnceThreadsComeBack) {
    auto port = std::make_shared<ThreadWorkPort>();
    ::testing::internal::CaptureStderr();
    setThreadStartsRefused(true);
    auto worker = std::make_unique<SerialQueue>(port, SerialQueue::Runs::onOwnThread);
    std::atomic<bool> refusedTaskRan = false;
    // The refusal lasts from before the queue is built until after this call, so a start tried at
    // either point is refused.
    worker->run([&] { refusedTaskRan = true; });
    setThreadStartsRefused(false);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vestrel: could not start a worker thread: Resource temporarily unavailable\n");

    std::promise<int> first, second;
    worker->run([&] { first.set_value(1); });
    worker->run([&] { second.set_value(2); });
    // Tasks run in the order given, so once the second is done the first is too, and its get()
    // below does not block.
    ASSERT_EQ(second.get_future().wait_for(patience), std::future_status::ready);
    EXPECT_EQ(first.get_future().get(), 1);
    // Checked after two later tasks have run: had the refused task been kept in the queue, it
    // would have run before them.
    EXPECT_FALSE(refusedTaskRan);
}

TEST(ThreadStartTest, APoolWithoutAThreadRefusesItsTaskWithOneLine) {
    testing::RefusedThreadStarts refused;
    ThreadWorkPort port;
    bool ran = false;
    port.runSoon([&] { ran = true; });
    // A delay of zero is no way around the refusal, and each of the two calls states its own line.
    port.runAfter(std::chrono::milliseconds(0), [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_THAT(refused.lines(), ElementsAre("vestrel: could not start a pool thread: "
                                             "Resource temporarily unavailable",
                                             "vestrel: could not start a pool thread: "
                                             "Resource temporarily unavailable"));
}

class ScanWithoutThreadsTest : public ::testing::Test {
  protected:
    // The files are written before a test body begins to refuse threads. Their number, 500, is
    // what the complete scan below has to return.
    void SetUp() override {
        for (int i = 0; i < 500; ++i)
            testing::writeBytes(directory_ / ("f" + std::to_string(i)), "x");
    }
    testing::TemporaryDirectory directory_;
    std::shared_ptr<ThreadWorkPort> port_ = std::make_shared<ThreadWorkPort>();
};

TEST_F(ScanWithoutThreadsTest, AScanWhoseThreadCannotStartFailsForItsSlotWithOneLine) {
    testing::RefusedThreadStarts refused;
    bool finished = false;
    const auto scan = DirectoryScan::start(port_, std::make_shared<PosixDirectoryLister>(),
                                           directory_.path(), nullptr, [&] { finished = true; });
    // Nothing waits here: the callback has run by the time start() returns, so a caller is not
    // left expecting a scan that cannot come.
    EXPECT_TRUE(finished);
    ASSERT_TRUE(scan->finished());
    EXPECT_EQ(scan->status().kind, ListStatus::Kind::failed);
    EXPECT_THAT(scan->status().reason, HasSubstr("no thread could be started"));
    EXPECT_EQ(scan->lines().count(), 0u);
    EXPECT_THAT(refused.lines(),
                ElementsAre(AllOf(StartsWith("vestrel: could not start the scan of "),
                                  HasSubstr(directory_.path()))));
}

TEST_F(ScanWithoutThreadsTest, WorkersThatCannotStartLeaveTheRestToTheScanningThreadWithOneLine) {
    // On a share, many workers would state the names.
    testing::ControlledLister lister;
    lister.pretendRemote();
    testing::RefusedThreadStarts refused;
    // runHere reads on the calling thread and needs no thread of its own. The helpers it asks for
    // are refused, yet all 500 names are examined, and the refusals together give a single line.
    const auto scan = DirectoryScan::runHere(*port_, lister, directory_.path());
    EXPECT_TRUE(scan->status().ok());
    EXPECT_EQ(scan->lines().count(), 500u);
    EXPECT_EQ(scan->examined(), 500u);
    EXPECT_THAT(refused.lines(),
                ElementsAre(StartsWith("vestrel: could not start another thread to read")));
}

}  // namespace
}  // namespace vestrel
