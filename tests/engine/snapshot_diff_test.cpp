/*
 * Compares pairs of snapshots and checks the resulting report against hand-written expectations
 * and against a slow reference built on compareEntry. The table test holds reportDifferences and
 * the reference to the same expected lines, so that the random test can then use the reference as
 * its judge. Snapshots are filled in arbitrary order and read back sorted, which is why the
 * expected lines follow path order: deletions and modifications from the start snapshot first,
 * then additions from the scan. The last tests take the lookup by path and the verdict on a single
 * line by themselves.
 */
#include "engine/snapshot_diff.h"
#include "tests/support/change_records.h"
#include "tests/support/reference_comparison.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vestrel {
namespace {

using Lines = std::vector<std::pair<std::string, std::int32_t>>;
using Report = std::vector<std::string>;

using testing::change;
using testing::reportLinesOf;

void fill(Snapshot& snapshot, const Lines& lines) {
    for (const auto& [path, stamp] : lines) snapshot.add(path, stamp);
}

// The two passes read literally: every line of one snapshot, in snapshot
// order, classified by compareEntry against the other.
Report referenceReport(const Snapshot& start, const Snapshot& scan) {
    Report report;
    for (std::size_t i = 0; i < start.count(); ++i) {
        // An unchanged line adds nothing. Duplicates are classified one by one, so two lines
        // "/d/a" whose stamp went from 1 to 2 give two "Modified" lines.
        int match = compareEntry(start.lineAt(i), scan);
        if (match == kAbsent) report.push_back("Deleted " + std::string(start.path(i)));
        if (match == kModified) report.push_back("Modified " + std::string(start.path(i)));
    }
    // This pass asks for absent paths alone: a modified path was already reported by the first
    // pass and would otherwise appear twice.
    for (std::size_t i = 0; i < scan.count(); ++i)
        if (compareEntry(scan.lineAt(i), start) == kAbsent)
            report.push_back("Added " + std::string(scan.path(i)));
    return report;
}

struct Case {
    const char* name;
    // Both lists are in order of adding, which need not be the sorted order the report follows.
    Lines start;
    Lines scan;
    Report expected;
};

// In the case where one listing saw the write, both start lines with stamp 1 find a scan line with
// stamp 1 and count as unchanged. The scan line with stamp 2 has a path the start knows, so it is
// not an addition, and the report stays empty.
const Case kCases[] = {
    {"both empty", {}, {}, {}},
    {"identical, listed in another order",
     {{"/d/a", 1}, {"/d/b", 2}, {"/d/c", 3}},
     {{"/d/c", 3}, {"/d/a", 1}, {"/d/b", 2}},
     {}},
    {"every directory unreachable",
     {{"/d/c", 3}, {"/d/A", 1}, {"/d/b", 2}},
     {},
     {"Deleted /d/A", "Deleted /d/b", "Deleted /d/c"}},
    {"empty baseline", {}, {{"/d/b", 1}, {"/d/a", 1}}, {"Added /d/a", "Added /d/b"}},
    {"one stamp changed",
     {{"/d/a", 1}, {"/d/b", 2}},
     {{"/d/a", 1}, {"/d/b", 3}},
     {"Modified /d/b"}},
    {"modified, deleted and added in their orders",
     {{"/d/A", 1}, {"/d/B", 1}, {"/d/C", 1}},
     {{"/d/D", 1}, {"/d/C", 1}, {"/d/A", 2}},
     {"Modified /d/A", "Deleted /d/B", "Added /d/D"}},
    {"case-only rename",
     {{"/d/Foo.txt", 5}},
     {{"/d/FOO.txt", 5}},
     {"Deleted /d/Foo.txt", "Added /d/FOO.txt"}},
    {"Foo and FOO side by side, unchanged",
     {{"/d/Foo", 1}, {"/d/FOO", 2}, {"/d/foo", 3}},
     {{"/d/foo", 3}, {"/d/FOO", 2}, {"/d/Foo", 1}},
     {}},
    {"Foo and FOO side by side, one modified",
     {{"/d/Foo", 1}, {"/d/FOO", 2}},
     {{"/d/FOO", 4}, {"/d/Foo", 1}},
     {"Modified /d/FOO"}},
    {"one directory in two slots: every change twice",
     {{"/d/a", 1}, {"/d/a", 1}, {"/d/b", 1}, {"/d/b", 1}},
     {{"/d/a", 2}, {"/d/a", 2}, {"/d/c", 1}, {"/d/c", 1}},
     {"Modified /d/a", "Modified /d/a", "Deleted /d/b", "Deleted /d/b", "Added /d/c",
      "Added /d/c"}},
    {"two slots, one listing saw the write and one did not",
     {{"/d/a", 1}, {"/d/a", 1}},
     {{"/d/a", 1}, {"/d/a", 2}},
     {}},
    {"names with TAB, newline and bad UTF-8",
     {{"/d/a\tb", 1}, {"/d/new\nline", 1}, {"/d/\xFF", 1}},
     {{"/d/a\tb", 2}, {"/d/new\nline", 1}, {"/d/\xFE", 1}},
     {"Modified /d/a\tb", "Deleted /d/\xFF", "Added /d/\xFE"}},
};

TEST(AreListBoxesDifferent, ReportsEachChangeOnceInSnapshotOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Snapshot start, scan;
        fill(start, c.start);
        fill(scan, c.scan);
        ChangeRecords records;
        EXPECT_EQ(reportDifferences(start, scan, records), !c.expected.empty());
        EXPECT_EQ(reportLinesOf(records), c.expected);
        EXPECT_EQ(referenceReport(start, scan), c.expected);
        // Comparing must leave the number of lines in both snapshots as it was.
        EXPECT_EQ(start.count(), c.start.size());
        EXPECT_EQ(scan.count(), c.scan.size());
    }
}

TEST(AreListBoxesDifferent, AppendsToWhatTheReportHolds) {
    Snapshot start, scan;
    fill(start, {{"/d/a", 1}});
    ChangeRecords records;
    // A record put in beforehand has to stay in front; clearing the records at the start of a
    // comparison would lose it.
    records.add(change(ReportLineKind::unreachable, "/e/"));
    EXPECT_TRUE(reportDifferences(start, scan, records));
    EXPECT_EQ(reportLinesOf(records), (Report{"Unreachable /e/ ()", "Deleted /d/a"}));
}

// Many lines with case variants, duplicates and shared paths: the report must
// be exactly that of the two literal passes.
TEST(AreListBoxesDifferent, MatchesTheLiteralPassesOnRandomSnapshots) {
    // The fixed seed lets a failing round be repeated by running the test again.
    std::mt19937 random(20240601);
    // Eight stems with four digits give 32 paths for up to 59 lines, so duplicates and paths found
    // in both snapshots are frequent. "x\xFF" and "x\xFE" differ in bytes but collate as equal,
    // just as the case variants do.
    const std::string stems[] = {"foo", "Foo", "FOO", "bar", "Bar", "b\xC3\xA4r", "x\xFF", "x\xFE"};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Snapshot start, scan;
        for (Snapshot* snapshot : {&start, &scan}) {
            // From 0 to 59 lines, so an empty snapshot can come up too.
            int lines = static_cast<int>(random() % 60);
            for (int i = 0; i < lines; ++i) {
                std::string path =
                    "/d/" + stems[random() % std::size(stems)] + std::to_string(random() % 4);
                snapshot->add(path, static_cast<std::int32_t>(random() % 3));
            }
        }
        ChangeRecords records;
        Report expected = referenceReport(start, scan);
        EXPECT_EQ(reportDifferences(start, scan, records), !expected.empty());
        EXPECT_EQ(reportLinesOf(records), expected);
    }
}

TEST(BinSearch, FindsTheExactPathAmongThoseEqualIgnoringCase) {
    Snapshot snapshot;
    EXPECT_EQ(binSearch("/d/a", snapshot), -1);
    fill(snapshot, {{"/d/FOO", 1}, {"/d/b", 1}, {"/d/Foo", 1}, {"/d/a", 1}, {"/d/foo", 1}});
    for (std::size_t i = 0; i < snapshot.count(); ++i)
        EXPECT_EQ(binSearch(snapshot.path(i), snapshot), static_cast<int>(i)) << snapshot.path(i);
    // Without an exact match the result is still an index, that of the first path equal ignoring
    // case. A caller that needs the exact path has to compare the path found.
    int found = binSearch("/d/fOO", snapshot);
    ASSERT_GE(found, 0);
    EXPECT_EQ(snapshot.path(found), "/d/FOO");  // the first of the equal ones
    EXPECT_EQ(binSearch("/d/B", snapshot), binSearch("/d/b", snapshot));
    EXPECT_EQ(binSearch("/d/c", snapshot), -1);
    EXPECT_EQ(binSearch("/d", snapshot), -1);
    EXPECT_EQ(binSearch("/d/foo0", snapshot), -1);
}

TEST(BinSearch, FindsEveryLineOfALargeSnapshot) {
    Snapshot snapshot;
    // 7919 and 3000 have no common factor, so the numbers 0 to 2999 each come up once, in
    // scattered order.
    for (int i = 0; i < 3000; ++i) snapshot.add("/d/Name" + std::to_string(i * 7919 % 3000), i);
    for (int i = 0; i < 3000; i += 37) {
        std::string key = "/d/Name" + std::to_string(i);
        int found = binSearch(key, snapshot);
        ASSERT_GE(found, 0) << key;
        EXPECT_EQ(snapshot.path(found), key);
    }
}

TEST(CompareEntry, TellsAbsentModifiedAndUnchangedByExactPath) {
    Snapshot other;
    // "/d/dup" is there with stamps 1 and 2. Stamp 2 must count as unchanged although another line
    // of that path has stamp 1, while stamp 3 matches neither and counts as modified.
    fill(other, {{"/d/a", 5}, {"/d/Foo", 1}, {"/d/dup", 1}, {"/d/dup", 2}});
    struct Row {
        const char* path;
        std::int32_t stamp;
        int expected;
    };
    const Row rows[] = {
        {"/d/a", 5, kUnchanged},  {"/d/a", 6, kModified},    {"/d/b", 5, kAbsent},
        {"/d/FOO", 1, kAbsent},   {"/d/Foo", 1, kUnchanged}, {"/d/dup", 2, kUnchanged},
        {"/d/dup", 3, kModified},
    };
    for (const Row& row : rows)
        EXPECT_EQ(compareEntry({row.path, row.stamp, {}, {}}, other), row.expected)
            << row.path << row.stamp;
}

}  // namespace
}  // namespace vestrel
