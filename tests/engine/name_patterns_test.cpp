#include "engine/name_patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace vestrel {
namespace {

struct Case {
    const char* setting;
    std::string name;
    bool ignored;
};

// clang-format off
const Case kCases[] = {
    // Letter case, either side, ASCII and beyond.
    {"*.TMP",              "report.tmp",            true},
    {"~$*",                "~$REPORT.DOCX",         true},
    {"caf\xc3\x89*",       "caf\xc3\xa9.txt",       true},   // É against é
    {"\xc3\x89T\xc3\x89",  "e\xcc\x81t\xc3\xa9",    true},   // é as e and an accent
    {"stra\xc3\x9f" "e",   "STRASSE",               true},   // ß folds to ss
    {"\xef\xbc\xa1.txt",   "a.TXT",                 true},   // full-width A
    {"report",             "report.txt",            false},  // the whole name
    {"report",             "old report",            false},
    // '*': any run, the empty one too.
    {"*",                  "anything at all",       true},
    {"a*b*c",              "abc",                   true},
    {"a*b*c",              "aXXbYYc",               true},
    {"a*b*c",              "aXXbYY",                false},
    {"*.part",             ".part",                 true},
    {"*.part",             "file.part.txt",         false},
    {"a**b",               "ab",                    true},
    // '?': exactly one character, a multi-byte one too.
    {"?.txt",              "a.txt",                 true},
    {"?.txt",              ".txt",                  false},
    {"?.txt",              "ab.txt",                false},
    {"?.txt",              "\xe2\x82\xac.txt",      true},   // €, three bytes
    {"?.txt",              "\xf0\x9f\x98\x80.txt",  true},   // an emoji, four bytes
    {"??",                 "\xc3\x9f",              true},   // ß takes two
    {"?x",                 "\xff" "x",              true},   // an ill-formed byte is one
    {"*.swp",              "\xfe\xff.SWP",          true},
    {".~lock.*#",          ".~lock.report.odt#",    true},
    {".~lock.*#",          ".~lock.report.odt",     false},
    // A full-width asterisk in a pattern is a letter, not a wildcard.
    {"a\xef\xbc\x8a",      "ab",                    false},
    {"a\xef\xbc\x8a",      "a*",                    true},
    // The list: blanks around each pattern, empty items.
    {" *.tmp ;\t*.part\t", "x.part",                true},
    {";;*.tmp;; ;",        "x.TMP",                 true},
    {"*.tmp; *.part",      "x.txt",                 false},
    {"a b",                "a b",                   true},   // blanks inside count
    {" ; ;",               "x",                     false},
    {"",                   "x",                     false},
};
// clang-format on

TEST(NamePatternsTest, MatchesTheTableOfCases) {
    for (const Case& test : kCases) {
        EXPECT_EQ(NamePatterns(test.setting).matches(test.name), test.ignored)
            << "pattern \"" << test.setting << "\", name \"" << test.name << "\"";
    }
}

TEST(NamePatternsTest, EmptyOnlyWithoutAnyPattern) {
    EXPECT_TRUE(NamePatterns().empty());
    EXPECT_TRUE(NamePatterns(" ;\t; ").empty());
    EXPECT_FALSE(NamePatterns("*.tmp").empty());
}

// Backtracking matchers take exponential or quadratic time here.
TEST(NamePatternsTest, PathologicalPatternsAgainstLongNames) {
    const std::string as(255, 'a');
    EXPECT_FALSE(NamePatterns("*a*a*a*a*a*a*a*a*a*a*b").matches(as));
    EXPECT_TRUE(NamePatterns("*a*a*a*a*a*a*a*a*a*a*b").matches(as + "b"));
    // Past the quick look at the ends, the whole name must be read.
    EXPECT_FALSE(NamePatterns("a*a*a*a*a*a*a*a*a*b*a").matches(as));
    EXPECT_TRUE(NamePatterns("a*a*a*a*a*a*a*a*a*b*a").matches(as + "ba"));
    EXPECT_FALSE(NamePatterns("?b" + std::string(253, '?')).matches(as));
    EXPECT_TRUE(NamePatterns("?b" + std::string(253, '?')).matches("ab" + std::string(253, 'a')));
    EXPECT_FALSE(NamePatterns(std::string(254, 'a') + "b").matches(as));
    EXPECT_TRUE(NamePatterns(std::string(254, '?') + "a").matches(as));
    EXPECT_FALSE(NamePatterns(std::string(256, '?')).matches(as));
    std::string manyStars;
    for (int i = 0; i < 200; ++i) manyStars += "*a";
    EXPECT_TRUE(NamePatterns(manyStars + "*").matches(as));
    EXPECT_FALSE(NamePatterns(manyStars + "*b").matches(as));
}

// A value of any length or content: patterns longer than a word of states,
// every byte value, stray separators.
TEST(NamePatternsTest, AcceptsAnyValue) {
    std::string every;
    for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
    EXPECT_FALSE(NamePatterns(every).matches("x"));
    const std::string longName = std::string(100, 'x') + "Y" + std::string(100, 'z');
    EXPECT_TRUE(
        NamePatterns("*" + std::string(100, 'X') + "?*" + std::string(100, 'Z')).matches(longName));
    EXPECT_TRUE(NamePatterns(longName).matches(longName));
    EXPECT_FALSE(NamePatterns(std::string(1 << 20, '*') + "b").matches("a"));
}

}  // namespace
}  // namespace vestrel
