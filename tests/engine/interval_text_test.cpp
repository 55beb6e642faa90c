/*
 * Pins down the conversion between an interval and its text in both directions, and the separate
 * check of its range. Parsing accepts the full 32-bit signed range, so a value such as 1000 parses
 * well and is refused only by checkIntervalRange. Both failures throw Error and are told apart by
 * their messages.
 */
#include "engine/interval_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "engine/error.h"

namespace vestrel {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Accepted {
    std::string text;
    std::int32_t value;

    // GoogleTest finds this by argument-dependent lookup and uses it to show the parameter when a
    // case fails.
    friend void PrintTo(const Accepted& a, std::ostream* out) {
        *out << '"' << a.text << "\" gives " << a.value;
    }
};

class IntervalFromTextAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(IntervalFromTextAccepts, GivesTheValue) {
    EXPECT_EQ(intervalFromText(GetParam().text), GetParam().value);
}

// Blank text counts as 0, and leading zeros do not mean octal: 000120 is 120. Hexadecimal takes $
// or 0x after the sign, so -$10 is -16. The limit depends on the sign: -0x80000000 is kMin, while
// $80000000 without the minus is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, IntervalFromTextAccepts,
    ::testing::Values(Accepted{"60", 60}, Accepted{"        60", 60}, Accepted{" 60 ", 60},
                      Accepted{"", 0}, Accepted{"     ", 0}, Accepted{"+7", 7}, Accepted{"-5", -5},
                      Accepted{"0", 0}, Accepted{"1000", 1000}, Accepted{"000120", 120},
                      Accepted{"$1F", 31}, Accepted{"0x1f", 31}, Accepted{"0X3C", 60},
                      Accepted{"-$10", -16}, Accepted{"2147483647", kMax},
                      Accepted{"-2147483648", kMin}, Accepted{"$7FFFFFFF", kMax},
                      Accepted{"-0x80000000", kMin}));

class IntervalFromTextRefuses : public ::testing::TestWithParam<std::string> {};

TEST_P(IntervalFromTextRefuses, WithTheFieldsMessage) {
    try {
        intervalFromText(GetParam());
        FAIL() << "accepted \"" << GetParam() << '"';
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Value is not valid for this field type");
    }
}

// A tab is not skipped as a space is. The last case passes its length so that the NUL stays inside
// the string, and its literal is split so that the escape does not take in the following 0.
INSTANTIATE_TEST_SUITE_P(Table, IntervalFromTextRefuses,
                         ::testing::Values("abc", "6 0", "60s", "1.5", "-", "+", "$", "0x", "--5",
                                           "+-5", "$-5", "0x+5", "1e3", "\t60", "2147483648",
                                           "-2147483649", "$80000000", "0xFFFFFFFF",
                                           "99999999999999999999999",
                                           std::string("6\0"
                                                       "0",
                                                       3)));

TEST(IntervalToText, RightAlignsInTenCharacters) {
    EXPECT_EQ(intervalToText(60), "        60");
    EXPECT_EQ(intervalToText(-5), "        -5");
    EXPECT_EQ(intervalToText(0), "         0");
    // Ten digits fill the field exactly. The minimum needs eleven characters and is written whole
    // rather than cut.
    EXPECT_EQ(intervalToText(kMax), "2147483647");
    EXPECT_EQ(intervalToText(kMin), "-2147483648");
    EXPECT_EQ(intervalFromText(intervalToText(kMin)), kMin);
}

TEST(CheckIntervalRange, AcceptsFiveToSixHundredOnly) {
    // Both ends belong to the range: 5 and 600 pass, 4 and 601 do not.
    for (std::int32_t ok : {5, 60, 600}) EXPECT_NO_THROW(checkIntervalRange(ok)) << ok;
    for (std::int32_t bad : {kMin, -5, 0, 4, 601, 1000, kMax}) {
        EXPECT_THROW(
            {
                try {
                    checkIntervalRange(bad);
                } catch (const Error& e) {
                    EXPECT_STREQ(e.what(), "Value is not within required range");
                    // Thrown again after the message is compared, because EXPECT_THROW must still
                    // see the Error leave the block.
                    throw;
                }
            },
            Error)
            << bad;
    }
}

}  // namespace
}  // namespace vestrel
