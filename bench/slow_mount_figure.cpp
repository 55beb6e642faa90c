/*
 * Compares a serial listing with one monitoring tick on a mount that delays its requests, and
 * gives the ratio with the times behind it. The tree, the mount over it and the watch on the mount
 * are built in that order and torn down in reverse. Where the mount cannot be set up, the reason
 * is returned in place of a measurement. A Python watchdog timing is added when that command
 * succeeds.
 */
#include "bench/slow_mount_figure.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_tree.h"
#include "bench/headless_watch.h"
#include "tests/support/slow_mount.h"

namespace vestrel::bench {

namespace {

constexpr std::size_t kEntries = 10'000;
constexpr int kTicks = 3;

template <typename Work>
double seconds(Work work) {
    // The steady clock keeps adjustments of the system time out of the result.
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Python watchdog's polling snapshot of the same directory, where installed.
std::string watchdogSeconds(const std::string& directory) {
    const std::string command =
        "/usr/bin/python3 -c 'import sys, time\n"
        "from watchdog.utils.dirsnapshot import DirectorySnapshot\n"
        "t = time.monotonic(); DirectorySnapshot(sys.argv[1], recursive=False)\n"
        "print(\"%.2f\" % (time.monotonic() - t))' '" +
        directory + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return "";
    char buffer[64] = {};
    const bool read = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
    const int status = pclose(pipe);
    // Both checks are needed: a missing interpreter or module gives no line and a failing exit
    // status, and the empty result leaves the comparison out of the report.
    if (!read || status != 0) return "";
    std::string text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

SlowMountFigure slowMountFigure(const std::string& root, int delayMicroseconds) {
    const std::string name = "slow-mount " + std::to_string(kEntries);
    BenchTree tree(root, kEntries);
    testing::SlowMount mount(tree.path(), root + "/slow-mount",
                             {"delay / " + std::to_string(delayMicroseconds)});
    if (!mount.ok()) return {name + " skipped", "slow mount: " + mount.skipReason()};

    const double serial = seconds([&] { listingFloor(mount.mountPoint()); });
    HeadlessWatch watch(mount.mountPoint());
    // Activation happens outside the timed ticks, so its cost is not in their median.
    watch.activate();
    std::vector<double> ticks;
    for (int i = 0; i < kTicks; ++i) ticks.push_back(seconds([&] { watch.tick(); }));
    std::sort(ticks.begin(), ticks.end());
    // With three ticks this is index 1 after sorting: 2.0, 0.5 and 0.6 s give 0.6, so one slow
    // tick does not shift the figure.
    const double tick = ticks[ticks.size() / 2];
    // Read before the watchdog snapshot runs on the same mount, so its requests are not included.
    const auto stats = mount.stats();

    char line[64];
    // A serial listing of 22.5 s against a tick of 0.6 s prints as 37.5x.
    std::snprintf(line, sizeof line, "%s %.1fx", name.c_str(), serial / tick);
    char details[256];
    std::snprintf(details, sizeof details,
                  "slow mount, %zu entries, %d us a request: serial readdir + fstatat %.2f s, one "
                  "tick %.2f s (median of %d), up to %lld requests in flight",
                  kEntries, delayMicroseconds, serial, tick, kTicks,
                  stats.count("max_inflight") ? stats.at("max_inflight") : -1LL);
    std::string text = details;
    if (const std::string watchdog = watchdogSeconds(mount.mountPoint()); !watchdog.empty())
        text += "; Python watchdog's polling snapshot " + watchdog + " s";
    return {line, text};
}

}  // namespace vestrel::bench
