#include "engine/stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vestrel {
namespace {

// Central European time with its daylight-saving rules, as a POSIX TZ string
// so that no installed zone data is needed.
class StampTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        return timegm(&tm);
    }

  private:
    std::optional<std::string> saved_;
};

TEST_F(StampTest, PacksLocalTimeOfTheWriteInTwoSecondSteps) {
    // 14:30:46 summer time is 12:30:46 UTC.
    EXPECT_EQ(dosStamp(utc(1997, 6, 15, 12, 30, 46)), 584020951);
    EXPECT_EQ(dosStamp(utc(1997, 6, 15, 12, 30, 47)), 584020951);
    EXPECT_EQ(dosStamp(utc(1997, 6, 15, 12, 30, 48)), 584020952);
    // Midnight on 1 January 2044 local time is 23:00 UTC the day before.
    EXPECT_EQ(dosStamp(utc(2043, 12, 31, 23, 0, 0)), -2145320960);
    EXPECT_EQ(std::to_string(dosStamp(utc(2044, 6, 1, 0, 0, 0))).front(), '-');
    // The range's ends: 1 January 1980 00:00:00 and 31 December 2107 23:59:58.
    EXPECT_EQ(dosStamp(utc(1979, 12, 31, 23, 0, 0)), (1 << 21) | (1 << 16));
    EXPECT_EQ(dosStamp(utc(2107, 12, 31, 22, 59, 59)),
              static_cast<std::int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                        (59u << 5) | 29u));
}

TEST_F(StampTest, WinterWriteKeepsWinterOffsetWhateverTheSeasonNow) {
    // 12:00 UTC in January is 13:00 CET: the stamp says 13:00, in every season.
    std::int32_t stamp = dosStamp(utc(2023, 1, 10, 12, 0, 0));
    EXPECT_EQ((stamp >> 11) & 0x1F, 13);
    // 12:00 UTC in July is 14:00 CEST.
    EXPECT_EQ((dosStamp(utc(2023, 7, 10, 12, 0, 0)) >> 11) & 0x1F, 14);
}

TEST_F(StampTest, RepeatedAutumnHourGivesOneStampForTwoInstants) {
    // 02:30 CEST and 02:30 CET on 29 October 2023: one local time, one stamp.
    EXPECT_EQ(dosStamp(utc(2023, 10, 29, 0, 30, 0)), dosStamp(utc(2023, 10, 29, 1, 30, 0)));
}

TEST_F(StampTest, TimesOutsideTheDateWordAreStableAndDistinct) {
    const std::time_t cases[] = {utc(1979, 12, 31, 22, 59, 58), 0, -86400 * 365 * 20,
                                 utc(2108, 1, 1, 0, 0, 0), utc(2500, 3, 1, 12, 0, 0)};
    for (std::time_t t : cases) {
        SCOPED_TRACE(t);
        std::int32_t stamp = dosStamp(t);
        EXPECT_EQ(dosStamp(t), stamp);
        EXPECT_EQ(dosStamp(t - (t % 2 != 0 ? 1 : 0) + 1), dosStamp(t - (t % 2 != 0 ? 1 : 0)));
        EXPECT_NE(dosStamp(t + 2), stamp);
        EXPECT_NE(dosStamp(t + 3600), stamp);
        // Month 0: no time inside the range can give the same stamp.
        EXPECT_EQ((stamp >> 21) & 0xF, 0);
    }
    EXPECT_NE(dosStamp(cases[0]), dosStamp(cases[3]));
}

}  // namespace
}  // namespace vestrel
