#include "engine/change_records.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/report_text.h"
#include "tests/support/change_records.h"

namespace vestrel {
namespace {

// A record added reads back equal, whatever its texts: empty, not UTF-8,
// holding control bytes, or longer than one piece of the arena.
TEST(ChangeRecordsTest, ARecordAddedReadsBackEqual) {
    const auto samples = testing::everyKind();
    const std::string longPath = "/w/" + std::string(3 * 1024 * 1024, 'n');
    ChangeRecords store;
    for (std::size_t i = 0; i < samples->count(); ++i) store.add(samples->at(i));
    store.add(testing::change(ReportLineKind::deleted, ""));
    store.add(testing::change(ReportLineKind::added, longPath, 3));
    store.add(samples->at(0));

    const std::size_t n = samples->count();
    ASSERT_EQ(store.count(), n + 3);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(store.at(i), samples->at(i));
    EXPECT_EQ(store.at(n), testing::change(ReportLineKind::deleted, ""));
    EXPECT_EQ(store.at(n + 1), testing::change(ReportLineKind::added, longPath, 3));
    EXPECT_EQ(store.at(n + 2), samples->at(0));
}

// The window's and the printout's lines, exactly as the report has always
// read; the notification's body is their first lines.
TEST(ChangeRecordsTest, TheReportSpellsEachKindAsItAlwaysHas) {
    const auto records = testing::everyKind();
    const std::vector<std::string> expected = {"Added /w/x\nDeleted /srv/payroll.db",
                                               "Deleted /v/caf\xe9 \x1b[2J",
                                               "Modified /w/a,\"b\"",
                                               "Unreachable /mnt/\xff (old)/ (no longer mounted)",
                                               "Renamed /w/draft to /w/fin\xe9l to x",
                                               "Moved /u/a\tb to /w/a\tb"};
    EXPECT_EQ(testing::reportLinesOf(*records), expected);
    EXPECT_EQ(firstReportLines(*records, 2), (std::vector<std::string>{expected[0], expected[1]}));
    EXPECT_EQ(reportSubject(records->at(3)), "/mnt/\xff (old)/ (no longer mounted)");
    EXPECT_EQ(reportSubject(records->at(4)), "/w/draft");
}

}  // namespace
}  // namespace vestrel
