// The cost of deciding whether one name of 255 characters is ignored, against
// patterns that make backtracking matchers take exponential or quadratic
// time, and against lists as long as the Ignore field takes (32,767
// characters). Ends with "ignore-worst 255 <microseconds> us" (the slowest of
// the first kind) and "ignore-longest 32767 <microseconds> us" (the slowest
// long list), in processor time, so that other work on the machine does not
// count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/name_patterns.h"

namespace vestrel::bench {
namespace {

constexpr std::size_t kFieldMaximum = 32767;
constexpr std::size_t kNameLength = 255;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

struct Figure {
    std::string label;
    std::string setting;
    std::string name;  // 255 characters
    bool longest = false;
};

// A list of distinct patterns, prefix + number + suffix, exactly as long as the
// field allows: the last pattern is padded with 'z' to the last character.
struct LongList {
    std::string setting;
    std::string last;  // the last pattern
};

LongList longList(const std::string& prefix, const std::string& suffix) {
    LongList list;
    for (int number = 1;; ++number) {
        const std::string pattern = prefix + std::to_string(number) + suffix;
        // Room for this one, its ';' and a last pattern one digit longer.
        if (list.setting.size() + 2 * (pattern.size() + 2) > kFieldMaximum) {
            list.last = prefix + std::to_string(number + 1) + suffix;
            list.last += std::string(kFieldMaximum - list.setting.size() - list.last.size(), 'z');
            list.setting += list.last;
            return list;
        }
        list.setting += pattern + ";";
    }
}

std::string padded(const std::string& end) {
    return std::string(kNameLength - end.size(), 'x') + end;
}

std::vector<Figure> figures() {
    const std::string as(kNameLength, 'a');
    const std::string accented = repeated("\xc3\xa9", kNameLength);  // é, folded through ICU
    const LongList extensions = longList("*.tmp", "");
    const LongList inner = longList("*tmp", "*");
    return {
        // Each ends (and begins) so that the name passes the quick look at its
        // ends and the whole machine runs.
        {"stars-and-a-b", "*a*a*a*a*b*a", as},
        {"255-stars", repeated("*a", 126) + "*b*a", as},
        {"255-questions", "?b" + std::string(253, '?'), as},
        {"accented", repeated("*\xc3\x89", 10) + "*b", accented},
        {"1023-bytes", repeated("*a*b*a;", 146), as},
        // Thousands of extensions: only the last matches, or none does.
        {"longest-last-matches", extensions.setting, padded(extensions.last.substr(1)), true},
        {"longest-none-matches", extensions.setting, padded(".tmp"), true},
        // Nothing at either end to sort the patterns by: every one stays live.
        {"longest-inner", inner.setting, repeated("tmp", kNameLength / 3), true},
    };
}

void matchName(benchmark::State& state, const Figure* figure) {
    const NamePatterns patterns(figure->setting);
    for (auto _ : state) benchmark::DoNotOptimize(patterns.matches(figure->name));
}

// Plain text: the figures' lines are read by scripts/bench, colour codes and all.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    MedianCollector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            double& slowest =
                run.benchmark_name().find("longest") != std::string::npos ? longest : worst;
            slowest = std::max(slowest, run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double worst = 0;
    double longest = 0;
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
    std::printf("ignore-worst %zu %.2f us\n", kNameLength, collector.worst);
    std::printf("ignore-longest %zu %.2f us\n", kFieldMaximum, collector.longest);
    return 0;
}

}  // namespace
}  // namespace vestrel::bench

int main(int argc, char** argv) {
    return vestrel::bench::run(argc, argv);
}
