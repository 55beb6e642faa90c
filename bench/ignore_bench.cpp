// The cost of deciding whether one name of 255 characters is ignored, against
// patterns that make backtracking matchers take exponential or quadratic
// time. Ends with "ignore-worst 255 <microseconds of the slowest> us", in
// processor time, so that other work on the machine does not count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/name_patterns.h"

namespace vestrel::bench {
namespace {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct Figure {
    std::string label;
    std::string setting;
    std::string name;  // 255 characters
};

std::vector<Figure> figures() {
    const std::string as(255, 'a');
    const std::string accented = repeated("\xc3\xa9", 255);  // é, folded through ICU
    return {
        // Each ends (and begins) so that the name passes the quick look at its
        // ends and the whole machine runs.
        {"stars-and-a-b", "*a*a*a*a*b*a", as},
        {"255-stars", repeated("*a", 126) + "*b*a", as},
        {"255-questions", "?b" + std::string(253, '?'), as},
        {"accented", repeated("*\xc3\x89", 10) + "*b", accented},
        {"1023-bytes", repeated("*a*b*a;", 146), as},
    };
}

void matchName(benchmark::State& state, const Figure* figure) {
    const NamePatterns patterns(figure->setting);
    for (auto _ : state) benchmark::DoNotOptimize(patterns.matches(figure->name));
}

// Plain text: the figure's line is read by scripts/bench, colour codes and all.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    MedianCollector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                microseconds = std::max(microseconds, run.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
    double microseconds = 0;
};

int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::vector<Figure> all = figures();
    for (const Figure& figure : all)
        benchmark::RegisterBenchmark(("ignore/" + figure.label).c_str(), matchName, &figure)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    std::fflush(stdout);
    std::printf("ignore-worst 255 %.2f us\n", collector.microseconds);
    return 0;
}

}  // namespace
}  // namespace vestrel::bench

int main(int argc, char** argv) {
    return vestrel::bench::run(argc, argv);
}
