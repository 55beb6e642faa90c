// How soon a change on a local disk is told, and what watching costs while
// nothing changes. Ends with one line per figure:
//   event-latency <entries> <ms>             the write of a new file into a
//                                            watched folder to the report
//                                            lines handed to the window
//   event-latency-inotifywait <entries> <ms> the same write to the line of
//                                            `inotifywait -m` on that folder
//   event-cpu <entries> <ms>                 CPU of the whole program for one
//                                            burst of events (a file made,
//                                            written and removed) that it
//                                            follows to the end
//   ignored-churn <entries> <ms>/min         CPU per minute while an ignored
//                                            file is appended to every 20 ms
//   idle-cpu <entries> <ms>/min              CPU per minute at interval 60 s
//   burst-cpu <entries> <ms>                 CPU of the program from an alert
//                                            until its report has settled,
//                                            while 100 new files come over 5 s
// What the last three are made of goes to stderr.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_tree.h"
#include "bench/headless_watch.h"
#include "bench/inotifywait_peer.h"
#include "platform/inotify_folder_events.h"
#include "platform/thread_work_port.h"
#include "tests/support/inotify_watches.h"

namespace vestrel::bench {
namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The adapter adds its watch on a thread of its own, after the activation.
void waitForWatch(const std::string& directory) {
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0)
        throw std::runtime_error("cannot examine " + directory);
    const auto inodes = testing::waitForWatchedInodes({status.st_ino}, std::chrono::seconds(10));
    if (inodes.count(status.st_ino) != 1) throw std::runtime_error("no watch on " + directory);
}

void writeNewFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    [[maybe_unused]] const ssize_t written = write(fd, "new\n", 4);
    close(fd);
}

struct Latency {
    double watcher = 0;
    std::optional<double> inotifywait;
    double cpu = 0;  // of the program, from the write to the alert
};

// Each sample: activation at interval 600 s, a new file, its alert. The
// files stay until the end: one deleted before Reactivate would be reported
// at once.
Latency eventLatency(const std::string& root, std::size_t entries, int samples) {
    BenchTree tree(root, entries);
    auto port = std::make_shared<ThreadWorkPort>();
    InotifyFolderEvents events(port);
    InotifywaitPeer peer(*port, tree.path());
    HeadlessWatch watch(tree.path(), &events, 600);
    std::vector<double> watcher;
    std::vector<double> inotifywait;
    std::vector<double> cpu;
    std::vector<std::string> added;
    for (int i = 0; i < samples; ++i) {
        watch.activate();
        waitForWatch(tree.path());
        const std::string name = "event-latency-" + std::to_string(i) + ".txt";
        const std::string path = tree.path() + "/" + name;
        const double cpuBefore = processCpuMilliseconds();
        const Clock::time_point written = Clock::now();
        writeNewFile(path);
        added.push_back(path);
        watch.waitForAlert();
        watcher.push_back(milliseconds(Clock::now() - written));
        cpu.push_back(processCpuMilliseconds() - cpuBefore);
        if (peer.ok())
            if (const auto printed = peer.printedAt(name))
                inotifywait.push_back(milliseconds(*printed - written));
    }
    for (const std::string& path : added) unlink(path.c_str());
    Latency latency{median(watcher), std::nullopt, median(cpu)};
    if (inotifywait.size() == watcher.size()) latency.inotifywait = median(inotifywait);
    return latency;
}

// The CPU of the whole program for one burst that ends in no change: a file
// made, written and removed at once, as an editor's scratch file is. Each
// burst is followed until well after its settling time and look.
double eventCpu(const std::string& root, std::size_t entries, int samples) {
    BenchTree tree(root, entries);
    InotifyFolderEvents events(std::make_shared<ThreadWorkPort>());
    HeadlessWatch watch(tree.path(), &events, 600);
    watch.activate();
    waitForWatch(tree.path());
    std::vector<double> cpu;
    for (int i = 0; i < samples; ++i) {
        const std::string path = tree.path() + "/event-cpu-" + std::to_string(i) + ".txt";
        const double before = processCpuMilliseconds();
        writeNewFile(path);
        unlink(path.c_str());
        watch.idle(std::chrono::milliseconds(600));
        cpu.push_back(processCpuMilliseconds() - before);
        if (watch.reportLines() != 0) throw std::runtime_error("a burst without change alerted");
    }
    return median(cpu);
}

// CPU per minute of a watch whose folder holds a file it ignores, appended to
// every 20 ms by another process (so that the appends are not counted).
double ignoredChurn(const std::string& root, std::size_t entries) {
    constexpr auto kPeriod = std::chrono::milliseconds(20);
    constexpr int kAppends = 500;  // 10 s
    BenchTree tree(root, entries);
    InotifyFolderEvents events(std::make_shared<ThreadWorkPort>());
    HeadlessWatch watch(tree.path(), &events, 600);
    watch.ignore("*.log");
    watch.activate();
    waitForWatch(tree.path());
    const std::string log = tree.path() + "/churn.log";
    const double before = processCpuMilliseconds();
    const Clock::time_point started = Clock::now();
    const pid_t appender = fork();
    if (appender < 0) throw std::runtime_error("cannot start the appender");
    if (appender == 0) {
        const timespec period{0, std::chrono::nanoseconds(kPeriod).count()};
        for (int i = 0; i < kAppends; ++i) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t written = write(fd, "line\n", 5);
                close(fd);
            }
            nanosleep(&period, nullptr);
        }
        _exit(0);
    }
    watch.idle(kPeriod * kAppends);
    int status = 0;
    waitpid(appender, &status, 0);
    const double cpu = processCpuMilliseconds() - before;
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    unlink(log.c_str());
    if (watch.reportLines() != 0) throw std::runtime_error("an ignored file alerted");
    return cpu * 60.0 / seconds;
}

// Makes the files, one each period, in a process of its own so that the
// writes are not counted as the watch's; throws when it cannot be started.
pid_t startWriter(const std::vector<std::string>& paths, std::chrono::milliseconds period) {
    const pid_t writer = fork();
    if (writer < 0) throw std::runtime_error("cannot start the writer");
    if (writer > 0) return writer;
    const timespec pause{0, std::chrono::nanoseconds(period).count()};
    for (const std::string& path : paths) {
        nanosleep(&pause, nullptr);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) _exit(1);
        [[maybe_unused]] const ssize_t written = write(fd, "page\n", 5);
        close(fd);
    }
    _exit(0);
}

// The CPU of the whole program from an alert until its report has settled
// and been handed on, while the folder takes 100 more new files over 5 s, as
// a scanner's pages land after the first one.
double settledBurstCpu(const std::string& root, std::size_t entries) {
    constexpr int kFiles = 100;
    constexpr auto kPeriod = std::chrono::milliseconds(50);
    BenchTree tree(root, entries);
    InotifyFolderEvents events(std::make_shared<ThreadWorkPort>());
    HeadlessWatch watch(tree.path(), &events, 600);
    watch.activate();
    waitForWatch(tree.path());
    std::vector<std::string> burst;
    for (int i = 1; i <= kFiles; ++i)
        burst.push_back(tree.path() + "/burst-" + std::to_string(i) + ".txt");
    const std::string first = tree.path() + "/burst-0.txt";
    writeNewFile(first);
    watch.waitForAlert();
    const double before = processCpuMilliseconds();
    const pid_t writer = startWriter(burst, kPeriod);
    watch.waitForHandedOn();
    const double cpu = processCpuMilliseconds() - before;
    int status = 0;
    waitpid(writer, &status, 0);
    unlink(first.c_str());
    for (const std::string& path : burst) unlink(path.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the burst's writer failed");
    if (watch.alertsHandedOn() != 1 || watch.recordsHandedOn() != kFiles + 1)
        throw std::runtime_error("the burst was handed on as " +
                                 std::to_string(watch.alertsHandedOn()) + " alerts, the last of " +
                                 std::to_string(watch.recordsHandedOn()) + " records");
    return cpu;
}

struct IdleCost {
    double tickWall = 0;      // ms one interval's scan takes
    double tickCpu = 0;       // ms of CPU for one interval's scan
    double betweenTicks = 0;  // ms of CPU per minute outside the ticks
    double perMinute() const { return tickCpu + betweenTicks; }
};

// One tick a minute plus the quiet between ticks, measured over a few seconds
// and scaled to the minute.
IdleCost idleCost(const std::string& root, std::size_t entries, FolderEvents* events) {
    constexpr int kTicks = 3;
    constexpr auto kQuiet = std::chrono::seconds(3);
    BenchTree tree(root, entries);
    HeadlessWatch watch(tree.path(), events, 60);
    watch.activate();
    if (events) waitForWatch(tree.path());
    std::vector<double> ticks;
    std::vector<double> walls;
    for (int i = 0; i < kTicks; ++i) {
        const double start = processCpuMilliseconds();
        const Clock::time_point started = Clock::now();
        if (watch.tick()) throw std::runtime_error("a quiet tick saw a change");
        ticks.push_back(processCpuMilliseconds() - start);
        walls.push_back(milliseconds(Clock::now() - started));
    }
    const double start = processCpuMilliseconds();
    watch.idle(kQuiet);
    const double quiet = processCpuMilliseconds() - start;
    return {median(walls), median(ticks),
            quiet * 60.0 / std::chrono::duration<double>(kQuiet).count()};
}

int run() {
    const std::string root = VESTREL_BENCH_DIRS;
    std::vector<std::pair<std::size_t, Latency>> latencies;
    for (const auto& [entries, samples] : {std::pair<std::size_t, int>{1000, 9}, {100000, 5}})
        latencies.emplace_back(entries, eventLatency(root, entries, samples));
    constexpr std::size_t kEventCpuEntries = 100000;
    const double burstCpu = eventCpu(root, kEventCpuEntries, 7);
    constexpr std::size_t kChurnEntries = 20000;
    const double churn = ignoredChurn(root, kChurnEntries);
    constexpr std::size_t kIdleEntries = 100000;
    InotifyFolderEvents events(std::make_shared<ThreadWorkPort>());
    const IdleCost withEvents = idleCost(root, kIdleEntries, &events);
    const IdleCost withoutEvents = idleCost(root, kIdleEntries, nullptr);
    constexpr std::size_t kBurstEntries = 100000;
    const double burst = settledBurstCpu(root, kBurstEntries);

    std::fprintf(stderr,
                 "idle-cpu %zu: one tick %.1f ms CPU (%.1f ms wall), between ticks %.2f ms/min; "
                 "without events %.1f + %.2f ms/min\n",
                 kIdleEntries, withEvents.tickCpu, withEvents.tickWall, withEvents.betweenTicks,
                 withoutEvents.tickCpu, withoutEvents.betweenTicks);
    for (const auto& [entries, latency] : latencies)
        std::fprintf(stderr, "event-cpu %zu: a new file to its alert %.2f ms CPU\n", entries,
                     latency.cpu);
    for (const auto& [entries, latency] : latencies) {
        std::printf("event-latency %zu %.1f ms\n", entries, latency.watcher);
        if (latency.inotifywait)
            std::printf("event-latency-inotifywait %zu %.2f ms\n", entries, *latency.inotifywait);
        else
            std::printf("event-latency-inotifywait %zu skipped (no inotifywait)\n", entries);
    }
    std::printf("event-cpu %zu %.2f ms\n", kEventCpuEntries, burstCpu);
    std::printf("ignored-churn %zu %.1f ms/min\n", kChurnEntries, churn);
    std::printf("idle-cpu %zu %.1f ms/min\n", kIdleEntries, withEvents.perMinute());
    std::printf("burst-cpu %zu %.1f ms\n", kBurstEntries, burst);
    return 0;
}

}  // namespace
}  // namespace vestrel::bench

int main() {
    try {
        return vestrel::bench::run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vestrel_event_bench: %s\n", error.what());
        return 1;
    }
}
