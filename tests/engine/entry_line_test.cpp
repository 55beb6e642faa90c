/*
 * Checks the text forms of an entry: a directory and a name joined to a path, a path and its stamp
 * joined by a tab, and such a line split again.
 */
#include "engine/entry_line.h"
#include "tests/support/parse_tabs.h"

#include <gtest/gtest.h>

namespace vestrel {
namespace {

TEST(PathPlusName, JoinsWithExactlyOneSlash) {
    struct Case {
        const char* directory;
        const char* name;
        const char* path;
    };
    // A slash is added unless the directory is empty or ends in one already. Two slashes at the
    // end stay two, and a directory of blanks is a name like any other.
    const Case cases[] = {
        {"", "report.txt", "report.txt"},
        {"/data", "report.txt", "/data/report.txt"},
        {"/data/", "report.txt", "/data/report.txt"},
        {"/data//", "report.txt", "/data//report.txt"},
        {"/", "report.txt", "/report.txt"},
        {"rel", "a b", "rel/a b"},
        {"  ", "x", "  /x"},
    };
    for (const Case& c : cases) EXPECT_EQ(pathPlusName(c.directory, c.name), c.path) << c.directory;
}

TEST(ParseTabs, SplitsAtTheFirstTab) {
    struct Case {
        std::string line;
        std::string part1;
        std::string part2;
    };
    // Without a tab the whole line is part 2 and part 1 is empty. A later tab stays inside part 2.
    const Case cases[] = {
        {"/data/a\t584020951", "/data/a", "584020951"},
        {"/data/a\t-2145320960", "/data/a", "-2145320960"},
        {"no tab here", "", "no tab here"},
        {"ends in tab\t", "ends in tab", ""},
        {"\tstarts", "", "starts"},
        {"a\tb\tc", "a", "b\tc"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseTabs(c.line, 1), c.part1) << c.line;
        EXPECT_EQ(parseTabs(c.line, 2), c.part2) << c.line;
        // A part number other than 1, here 7, gives what 2 gives.
        EXPECT_EQ(parseTabs(c.line, 7), c.part2) << c.line;
    }
}

TEST(EntryLine, JoinsPathAndSignedStampWithOneTab) {
    EXPECT_EQ(entryLine("/data/a", 584020951), "/data/a\t584020951");
    EXPECT_EQ(entryLine("/data/a", -2145320960), "/data/a\t-2145320960");
    EXPECT_EQ(entryLine("/data/a", 0), "/data/a\t0");
}

}  // namespace
}  // namespace vestrel
