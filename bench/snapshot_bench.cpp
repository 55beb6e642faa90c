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
#include "bench/headless_watch.h"
#include "bench/peak_memory.h"
#include "bench/slow_mount_figure.h"

namespace vestrel::bench {
namespace {

// The longest the UI thread was kept busy by one step of a tick, over every
// tick measured, by size.
std::map<std::size_t, double> longestUiStall;

void noteUiStall(std::size_t size, const HeadlessWatch& watch) {
    longestUiStall[size] = std::max(longestUiStall[size], watch.longestUiMilliseconds());
}

void floorListing(benchmark::State& state, BenchTree* tree) {
    for (auto _ : state) benchmark::DoNotOptimize(listingFloor(tree->path()));
}

// Activation's baseline, from the click to the watch running.
void activation(benchmark::State& state, BenchTree* tree) {
    HeadlessWatch watch(tree->path());
    for (auto _ : state) watch.activate();
}

// A tick that finds nothing, from the timer to the end of its comparison.
void steadyTick(benchmark::State& state, BenchTree* tree) {
    HeadlessWatch watch(tree->path());
    watch.activate();
    for (auto _ : state) {
        watch.resetUiTiming();
        if (watch.tick()) state.SkipWithError("a steady tick saw a change");
        noteUiStall(tree->count(), watch);
    }
}

// A tick that finds 1% of the entries changed and raises the alert.
void alertTick(benchmark::State& state, BenchTree* tree) {
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessWatch watch(tree->path());
        watch.activate();
        const std::size_t changes = tree->change();
        watch.resetUiTiming();
        state.ResumeTiming();
        const bool alerted = watch.tick();
        state.PauseTiming();
        tree->restore();
        if (!alerted || watch.reportLines() != changes)
            state.SkipWithError("an alert tick missed changes");
        noteUiStall(tree->count(), watch);
        state.ResumeTiming();
    }
}

// The whole life of one watch in a process of its own: activation, steady
// ticks, an alert tick. Prints the peak.
int peakMemoryProbe(const std::string& root, std::size_t count) {
    BenchTree tree(root, count);
    HeadlessWatch watch(tree.path());
    watch.activate();
    for (int i = 0; i < 3; ++i)
        if (watch.tick()) return 1;
    tree.change();
    const bool alerted = watch.tick();
    tree.restore();
    if (!alerted) return 1;
    std::printf("%.1f\n", ownPeakMiB());
    return 0;
}

// Medians of the wall-clock time, on which the ratios stand (a scan uses
// several cores to be done sooner), and of the CPU time of the whole process
// (every thread), shown beside.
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
    std::string delayText = optionValue(arguments, "--slow-mount-delay-us");
    const int slowMountDelayMicroseconds = delayText.empty() ? 1000 : std::stoi(delayText);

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
                                                        {"activation", activation}};
    for (std::size_t size : sizes) {
        trees.push_back(std::make_unique<BenchTree>(root, size));
        BenchTree* tree = trees.back().get();
        for (const auto& [name, function] : figures) {
            std::string label = std::string(name) + "/" + std::to_string(size);
            benchmark::RegisterBenchmark(label.c_str(), function, tree)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime()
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

    const SlowMountFigure slow = slowMountFigure(root, slowMountDelayMicroseconds);

    std::printf("\nCPU time against the floor's, for comparison:");
    for (std::size_t size : sizes) {
        std::string n = std::to_string(size);
        for (const char* figure : {"steady-tick", "alert-tick", "activation"})
            std::printf(" %s %s %.2fx;", figure, n.c_str(),
                        collector.cpu[figure + ("/" + n)] / collector.cpu["floor/" + n]);
    }
    std::printf("\n");
    for (std::size_t size : sizes)
        std::printf("floor %zu: %.1f ms; longest UI step of a tick %.2f ms\n", size,
                    collector.real["floor/" + std::to_string(size)], longestUiStall[size]);
    std::printf("whole benchmark process peak %.1f MiB\n", ownPeakMiB());
    std::printf("%s\n\n", slow.details.c_str());
    for (auto [size, peak] : peaks) {
        std::string n = std::to_string(size);
        for (const char* figure : {"floor", "steady-tick", "alert-tick", "activation"})
            std::printf("%s %s %.2fx\n", figure, n.c_str(),
                        collector.real[figure + ("/" + n)] / collector.real["floor/" + n]);
        std::printf("peak-memory %s %.1f MiB\n", n.c_str(), peak);
    }
    std::printf("%s\n", slow.line.c_str());
    const std::size_t largest = sizes.back();
    std::printf("ui-stall %zu %.2f ms\n", largest, longestUiStall[largest]);
    return 0;
}

}  // namespace
}  // namespace vestrel::bench

int main(int argc, char** argv) {
    return vestrel::bench::run(argc, argv);
}
