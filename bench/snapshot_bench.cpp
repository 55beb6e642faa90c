// The cost of the monitoring cycle's snapshot work beside the bare listing, on
// real directories of 10,000 and 100,000 entries. Ends with one line per
// figure: "<figure> <entries> <ratio to the floor>x" and "peak-memory <entries>
// <MiB> MiB".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_tree.h"
#include "bench/peak_memory.h"
#include "engine/load_files.h"
#include "engine/slots.h"
#include "engine/snapshot.h"
#include "engine/snapshot_diff.h"
#include "platform/posix_directory_lister.h"

namespace vestrel::bench {
namespace {

struct Lines : ChangeReport {
    std::vector<std::string> lines;
    void add(const std::string& line) override { lines.push_back(line); }
};

// What the monitoring cycle does with its five slots, the first one watched.
struct Cycle {
    explicit Cycle(const std::string& directory) : slots{directory, "", "", "", ""} {}

    void build(Snapshot& snapshot) {
        snapshot.clear();
        for (const std::string& slot : slots) LoadFiles(slot, snapshot, lister);
    }
    bool tick(const Snapshot& baseline, Snapshot& scan, ChangeReport& report) {
        build(scan);
        return areListBoxesDifferent(baseline, scan, report);
    }

    SlotTexts slots;
    PosixDirectoryLister lister;
};

void floorListing(benchmark::State& state, BenchTree* tree) {
    for (auto _ : state) benchmark::DoNotOptimize(listingFloor(tree->path()));
}

void activation(benchmark::State& state, BenchTree* tree) {
    Cycle cycle(tree->path());
    Snapshot baseline;
    for (auto _ : state) cycle.build(baseline);
}

// Activation followed by a full read in order, which only a reader of the
// snapshot (never the cycle itself) triggers.
void activationOrdered(benchmark::State& state, BenchTree* tree) {
    Cycle cycle(tree->path());
    Snapshot baseline;
    for (auto _ : state) {
        cycle.build(baseline);
        benchmark::DoNotOptimize(baseline.path(0));
    }
}

void steadyTick(benchmark::State& state, BenchTree* tree) {
    Cycle cycle(tree->path());
    Snapshot baseline, scan;
    Lines report;
    cycle.build(baseline);
    for (auto _ : state)
        if (cycle.tick(baseline, scan, report)) state.SkipWithError("a steady tick saw a change");
}

void alertTick(benchmark::State& state, BenchTree* tree) {
    Cycle cycle(tree->path());
    Snapshot baseline, scan;
    Lines report;
    cycle.build(baseline);
    const std::size_t changes = tree->change();
    for (auto _ : state) {
        report.lines.clear();
        if (!cycle.tick(baseline, scan, report) || report.lines.size() != changes)
            state.SkipWithError("an alert tick missed changes");
    }
    tree->restore();
}

// The whole life of one watch in a process of its own: activation, steady
// ticks, an alert tick, then both snapshots read in order. Prints the peak.
int peakMemoryProbe(const std::string& root, std::size_t count) {
    BenchTree tree(root, count);
    Cycle cycle(tree.path());
    Snapshot baseline, scan;
    Lines report;
    cycle.build(baseline);
    for (int i = 0; i < 3; ++i)
        if (cycle.tick(baseline, scan, report)) return 1;
    tree.change();
    bool alerted = cycle.tick(baseline, scan, report);
    tree.restore();
    if (!alerted) return 1;
    benchmark::DoNotOptimize(baseline.path(0));
    benchmark::DoNotOptimize(scan.path(0));
    std::printf("%.1f\n", ownPeakMiB());
    return 0;
}

// Medians of the process's CPU time (the listing's system calls included) and
// of the wall-clock time. The ratios use CPU time: the machine may be shared,
// and time spent waiting for a core is nobody's cost.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
            real[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> cpu;
    std::map<std::string, double> real;
};

std::string optionValue(std::vector<char*>& arguments, const char* option) {
    std::string prefix = std::string(option) + "=";
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (std::strncmp(*it, prefix.c_str(), prefix.size()) == 0) {
            std::string value = *it + prefix.size();
            arguments.erase(it);
            return value;
        }
    }
    return {};
}

std::vector<std::size_t> parseSizes(const std::string& text) {
    std::vector<std::size_t> sizes;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        sizes.push_back(std::stoul(text.substr(start, end - start)));
        start = end + 1;
    }
    return sizes;
}

int run(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    std::string root = optionValue(arguments, "--directories");
    if (root.empty()) root = VESTREL_BENCH_DIRS;
    if (std::string probe = optionValue(arguments, "--peak-memory-probe"); !probe.empty())
        return peakMemoryProbe(root, std::stoul(probe));
    std::string sizesText = optionValue(arguments, "--sizes");
    std::vector<std::size_t> sizes = parseSizes(sizesText.empty() ? "10000,100000" : sizesText);
    std::string repetitionsText = optionValue(arguments, "--repetitions");
    int repetitions = repetitionsText.empty() ? 9 : std::stoi(repetitionsText);

    // Repetitions of all figures in a shuffled order, so that a disturbance of
    // the machine weighs on every figure alike.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    std::vector<std::unique_ptr<BenchTree>> trees;
    using Function = void (*)(benchmark::State&, BenchTree*);
    const std::pair<const char*, Function> figures[] = {{"floor", floorListing},
                                                        {"steady-tick", steadyTick},
                                                        {"alert-tick", alertTick},
                                                        {"activation", activation},
                                                        {"activation-ordered", activationOrdered}};
    for (std::size_t size : sizes) {
        trees.push_back(std::make_unique<BenchTree>(root, size));
        BenchTree* tree = trees.back().get();
        for (const auto& [name, function] : figures) {
            std::string label = std::string(name) + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(label.c_str(), function, tree)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinWarmUpTime(0.5)
                ->MinTime(1.5)
                ->Repetitions(repetitions)
                ->ReportAggregatesOnly(true);
        }
    }
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::fflush(stdout);
    std::vector<std::pair<std::size_t, double>> peaks;
    for (std::size_t size : sizes)
        peaks.emplace_back(size, childPeakMiB({"--directories=" + root,
                                               "--peak-memory-probe=" + std::to_string(size)}));

    std::printf("\nWall-clock ratios, for comparison:");
    for (std::size_t size : sizes) {
        std::string n = std::to_string(size);
        for (const char* figure : {"steady-tick", "alert-tick", "activation"})
            std::printf(" %s %s %.2fx;", figure, n.c_str(),
                        collector.real[figure + ("/" + n)] / collector.real["floor/" + n]);
    }
    std::printf("\n");
    for (std::size_t size : sizes) {
        std::string n = std::to_string(size);
        std::printf(
            "floor %s: %.1f ms CPU; activation-ordered %s %.2fx (activation plus the full "
            "ordering that only a reader of a snapshot triggers)\n",
            n.c_str(), collector.cpu["floor/" + n], n.c_str(),
            collector.cpu["activation-ordered/" + n] / collector.cpu["floor/" + n]);
    }
    std::printf("whole benchmark process peak %.1f MiB\n\n", ownPeakMiB());
    for (auto [size, peak] : peaks) {
        std::string n = std::to_string(size);
        for (const char* figure : {"floor", "steady-tick", "alert-tick", "activation"})
            std::printf("%s %s %.2fx\n", figure, n.c_str(),
                        collector.cpu[figure + ("/" + n)] / collector.cpu["floor/" + n]);
        std::printf("peak-memory %s %.1f MiB\n", n.c_str(), peak);
    }
    return 0;
}

}  // namespace
}  // namespace vestrel::bench

int main(int argc, char** argv) {
    return vestrel::bench::run(argc, argv);
}
