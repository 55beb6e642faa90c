#include "engine/alert_records.h"

#include <gtest/gtest.h>

#include "engine/report_line_kind.h"

namespace vestrel {
namespace {

TEST(AlertRecordsTest, OneObjectPerLineWithTheExactPath) {
    std::string records;
    for (const std::string& line :
         {reportLine(ReportLineKind::added, "/w/x\nDeleted /srv/payroll.db"),
          reportLine(ReportLineKind::deleted, "/w/caf\xc3\xa9 \"q\" \\ \x1b[2J"),
          reportLine(ReportLineKind::modified, "/w/caf\xe9"),
          unreachableLine("/mnt/share (old)/", "no answer for 30 seconds"),
          unreachableLine("/mnt/\xff/", "no longer mounted")})
        records += alertRecordJsonLine(line);
    EXPECT_EQ(records,
              "{\"kind\":\"Added\",\"path\":\"/w/x\\u000aDeleted /srv/payroll.db\"}\n"
              "{\"kind\":\"Deleted\",\"path\":\"/w/caf\xc3\xa9 \\\"q\\\" \\\\ \\u001b[2J\"}\n"
              "{\"kind\":\"Modified\",\"path_base64\":\"L3cvY2Fm6Q==\"}\n"
              "{\"kind\":\"Unreachable\",\"path\":\"/mnt/share (old)/\","
              "\"reason\":\"no answer for 30 seconds\"}\n"
              "{\"kind\":\"Unreachable\",\"path_base64\":\"L21udC//Lw==\","
              "\"reason\":\"no longer mounted\"}\n");
}

TEST(AlertRecordsTest, Base64PadsToWholeGroups) {
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(base64("f"), "Zg==");
    EXPECT_EQ(base64("fo"), "Zm8=");
    EXPECT_EQ(base64("foo"), "Zm9v");
    EXPECT_EQ(base64("\xff\xfe\xfd\xfc"), "//79/A==");
}

}  // namespace
}  // namespace vestrel
