/*
 * Compares JSON lines for change records as whole strings, so key order, escapes and the closing
 * newline count too. Hand-built records cover paths and slots, a shared fixture covers the before
 * and after states, and the base64 encoder is tested by itself.
 */
#include "engine/alert_records.h"

#include <gtest/gtest.h>

#include "tests/support/change_records.h"

namespace vestrel {
namespace {

using testing::change;

TEST(AlertRecordsTest, OneObjectPerRecordWithTheExactPath) {
    // Slots count from 0 in a record and from 1 in the output: 4 becomes 5. The newline in the
    // first path must be escaped, or one record would spread over two lines.
    std::string records;
    for (const ChangeRecord& record :
         {change(ReportLineKind::added, "/w/x\nDeleted /srv/payroll.db"),
          change(ReportLineKind::deleted, "/w/caf\xc3\xa9 \"q\" \\ \x1b[2J", 1),
          change(ReportLineKind::modified, "/w/caf\xe9"),
          ChangeRecord{4, ReportLineKind::unreachable, "/mnt/share (old)/",
                       "no answer for 30 seconds", std::nullopt, std::nullopt},
          ChangeRecord{0, ReportLineKind::unreachable, "/mnt/\xff/", "no longer mounted",
                       std::nullopt, std::nullopt},
          ChangeRecord{
              0, ReportLineKind::renamed, "/w/a", {}, std::nullopt, std::nullopt, "/w/caf\xe9"},
          ChangeRecord{
              3, ReportLineKind::moved, "/x/a\nb", {}, std::nullopt, std::nullopt, "/w/a\nb"}})
        records += alertRecordJsonLine(record);
    // A lone \xe9 is not valid UTF-8, so that path goes as base64 under another key. Each path is
    // judged alone: the renamed record keeps a plain path beside new_path_base64.
    EXPECT_EQ(
        records,
        "{\"kind\":\"Added\",\"path\":\"/w/x\\u000aDeleted /srv/payroll.db\",\"slot\":1}\n"
        "{\"kind\":\"Deleted\",\"path\":\"/w/caf\xc3\xa9 \\\"q\\\" \\\\ \\u001b[2J\",\"slot\":2}\n"
        "{\"kind\":\"Modified\",\"path_base64\":\"L3cvY2Fm6Q==\",\"slot\":1}\n"
        "{\"kind\":\"Unreachable\",\"path\":\"/mnt/share (old)/\","
        "\"reason\":\"no answer for 30 seconds\",\"slot\":5}\n"
        "{\"kind\":\"Unreachable\",\"path_base64\":\"L21udC//Lw==\","
        "\"reason\":\"no longer mounted\",\"slot\":1}\n"
        "{\"kind\":\"Renamed\",\"path\":\"/w/a\",\"new_path_base64\":\"L3cvY2Fm6Q==\",\"slot\":1}\n"
        "{\"kind\":\"Moved\",\"path\":\"/x/a\\u000ab\",\"new_path\":\"/w/"
        "a\\u000ab\",\"slot\":4}\n");
}

// What each scan knew goes along, numbers whole (an inode past 2^63 too).
TEST(AlertRecordsTest, SidesCarryWhatEachScanKnew) {
    const auto records = testing::everyKind();
    // The inode is 2^63 + 5: as a signed number it would turn negative, and a double would lose
    // the 5.
    EXPECT_EQ(alertRecordJsonLine(records->at(2)),
              "{\"kind\":\"Modified\",\"path\":\"/w/a,\\\"b\\\"\",\"slot\":1,"
              "\"before\":{\"stamp\":7,\"size\":12,\"mtime_ns\":-1500000000,\"type\":\"file\","
              "\"inode\":9223372036854775813,\"device\":2049},"
              "\"after\":{\"stamp\":9,\"size\":4096,\"mtime_ns\":1700000000123456789,"
              "\"type\":\"directory\",\"inode\":42,\"device\":2049}}\n");
}

TEST(AlertRecordsTest, Base64PadsToWholeGroups) {
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    // Bytes above 0x7f must not be sign-extended; the fourth starts a new group, hence two pads.
    EXPECT_EQ(base64("\xff\xfe\xfd\xfc"), "//79/A==");
}

}  // namespace
}  // namespace vestrel
