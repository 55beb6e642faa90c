#include "engine/name_patterns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/case_fold.h"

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

// Lists of thousands of patterns, longer than the Ignore field takes, where
// only the last pattern or none fits: no pattern may be skipped or crossed
// into its neighbour, whether it starts or ends with a wildcard or not.
TEST(NamePatternsTest, OnlyTheLastOfThousandsOfPatternsMatches) {
    struct Shape {
        std::string prefix, suffix;   // around a number that makes each distinct
        std::string matching, other;  // names for the last pattern
    };
    // clang-format off
    const Shape shapes[] = {
        {"*.tmp",    "",      "REPORT.TMP5000",      "report.tmp50000"},
        {"cache-",   "-*",    "Cache-5000-old",      "cache-5001-old"},
        {"*~",       "~*",    "a~5000~b",            "a~5001~b"},
        {"n?",       "?.log", "n\xc3\x89" "5000\xc3\x89.LOG", "n\xc3\x89" "5000\xc3\x89\xc3\x89.log"},
        {"*\xc3\x89t\xc3\xa9", "!*", "\xc3\xa9T\xc3\x89" "5000!x", "\xc3\xa9t\xc3\xa9" "5001!"},
    };
    // clang-format on
    for (const Shape& shape : shapes) {
        std::string setting;
        for (int number = 1; number < 5000; ++number)
            setting += shape.prefix + std::to_string(number) + shape.suffix + ";";
        const NamePatterns withoutLast(setting);
        setting += shape.prefix + "5000" + shape.suffix;
        const NamePatterns patterns(setting);
        SCOPED_TRACE(shape.prefix + "<number>" + shape.suffix);
        EXPECT_TRUE(patterns.matches(shape.matching));
        EXPECT_FALSE(withoutLast.matches(shape.matching));
        EXPECT_FALSE(patterns.matches(shape.other));
        EXPECT_FALSE(patterns.matches(std::string(255, 'x')));
    }
}

// A slow and plain matcher to hold the list to: each pattern tried on its own
// by dynamic programming over the folded name, literal runs folded apart.
class ReferenceMatcher {
  public:
    explicit ReferenceMatcher(std::string_view setting) {
        while (true) {
            const auto end = setting.find(';');
            std::string_view pattern = setting.substr(0, end);
            const auto first = pattern.find_first_not_of(" \t");
            if (first != std::string_view::npos)
                patterns_.push_back(
                    compile(pattern.substr(first, pattern.find_last_not_of(" \t") - first + 1)));
            if (end == std::string_view::npos) break;
            setting.remove_prefix(end + 1);
        }
    }

    bool matches(std::string_view name) const {
        const std::u32string folded = foldCase(name);
        for (const auto& pattern : patterns_)
            if (matches(pattern, folded)) return true;
        return false;
    }

  private:
    static constexpr char32_t kStar = 0x110000, kAny = 0x110001;  // beyond any code point

    static std::u32string compile(std::string_view pattern) {
        std::u32string compiled;
        std::string literal;
        for (char byte : pattern) {
            if (byte != '*' && byte != '?') {
                literal += byte;
                continue;
            }
            compiled += foldCase(literal);
            literal.clear();
            compiled += byte == '*' ? kStar : kAny;
        }
        return compiled + foldCase(literal);
    }

    static bool matches(const std::u32string& pattern, const std::u32string& text) {
        // reach[j]: the pattern so far matches the first j characters.
        std::vector<bool> reach(text.size() + 1, false);
        reach[0] = true;
        for (char32_t token : pattern) {
            std::vector<bool> next(text.size() + 1, false);
            for (std::size_t j = 0; j <= text.size(); ++j) {
                if (token == kStar)
                    next[j] = reach[j] || (j > 0 && next[j - 1]);
                else
                    next[j] = j > 0 && reach[j - 1] && (token == kAny || token == text[j - 1]);
            }
            reach = next;
        }
        return reach[text.size()];
    }

    std::vector<std::u32string> patterns_;
};

// Random lists and names over pieces chosen to meet folding at its edges
// (letter case, composed and decomposed accents, "ß" and "ss", full-width
// letters, an ill-formed byte, wildcard characters inside names), many
// patterns spanning several words of states: the list agrees with the
// reference on every name, matched or not.
TEST(NamePatternsTest, AgreesWithAPlainMatcherOnRandomListsAndNames) {
    const std::vector<std::string> pieces = {"a",
                                             "A",
                                             "b",
                                             "B",
                                             ".",
                                             "x",
                                             "\xc3\xa9",
                                             "\xc3\x89",
                                             "e\xcc\x81",
                                             "\xc3\x9f",
                                             "ss",
                                             "SS",
                                             "\xef\xbc\xa1",
                                             "\xe2\x82\xac",
                                             "\xff",
                                             " ",
                                             "*",
                                             "?",
                                             "\xef\xbc\x8a"};
    std::mt19937 random(20261218);
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto piecesText = [&](std::size_t most) {
        std::string text;
        for (std::size_t i = pick(most + 1); i > 0; --i) text += pieces[pick(pieces.size())];
        return text;
    };
    // A name made to fit the pattern often: each wildcard given something.
    const auto nameFor = [&](const std::string& pattern) {
        std::string name;
        for (char byte : pattern) {
            if (byte == '*')
                name += piecesText(3);
            else if (byte == '?')
                name += pieces[pick(pieces.size())];
            else
                name += byte;
        }
        return name;
    };
    int matched = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> list;
        for (std::size_t i = 1 + pick(round % 3 == 0 ? 60 : 4); i > 0; --i)
            list.push_back(piecesText(8));
        std::string setting;
        for (const std::string& pattern : list) setting += pattern + (pick(4) ? ";" : " ;\t");
        const NamePatterns patterns(setting);
        const ReferenceMatcher reference(setting);
        for (int trial = 0; trial < 12; ++trial) {
            const std::string name = trial % 2 ? piecesText(10) : nameFor(list[pick(list.size())]);
            const bool expected = reference.matches(name);
            matched += expected;
            ASSERT_EQ(patterns.matches(name), expected)
                << "round " << round << ", list \"" << setting << "\", name \"" << name << "\"";
        }
    }
    // The rounds are worth something only if both answers are common.
    EXPECT_GT(matched, 300);
    EXPECT_LT(matched, 3300);
}

}  // namespace
}  // namespace vestrel
