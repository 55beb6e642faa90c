/*
 * Fills snapshots in arbitrary order and checks what comes back: lines sorted by path when read by
 * index, and the order of adding when read through added(). The collation and the table of sort
 * keys are tested first, since the order ignoring case depends on such comparisons. Later tests
 * cover the limits on lines and path length, reuse after clear(), and paths whose bytes are shared
 * between snapshots.
 */
#include "engine/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/collation.h"
#include "engine/error.h"

namespace vestrel {
namespace {

using Lines = std::vector<std::pair<std::string, std::int32_t>>;

// Copies the paths into strings of their own, so the result stays usable after the snapshot is
// cleared.
Lines linesOf(const Snapshot& snapshot) {
    Lines lines;
    for (std::size_t i = 0; i < snapshot.count(); ++i)
        lines.emplace_back(std::string(snapshot.path(i)), snapshot.stamp(i));
    return lines;
}

void fill(Snapshot& snapshot, const Lines& lines) {
    for (const auto& [path, stamp] : lines) snapshot.add(path, stamp);
}

TEST(Collation, IgnoresCaseButNotAccents) {
    Collation root("");
    // A result of 0 does not mean equal bytes. Whoever sorts by this comparison needs a second
    // criterion for paths that differ in case alone.
    EXPECT_EQ(root.compare("Report.TXT", "report.txt"), 0);
    EXPECT_LT(root.compare("apple", "Banana"), 0);
    EXPECT_GT(root.compare("b", "A"), 0);
    EXPECT_NE(root.compare("resume", "r\xC3\xA9sum\xC3\xA9"), 0);
    // Ill-formed UTF-8 compares without harm.
    EXPECT_EQ(root.compare("\xFF", "\xFE"), 0);
    // The bad byte is not dropped: it still makes the longer text sort after the shorter one.
    EXPECT_LT(root.compare("a", "a\xFF"), 0);
}

// Keys kept without their shared beginning must order exactly as whole keys.
TEST(SortKeyTable, OrdersAsWholeKeys) {
    Collation root("");
    // Neighbours share long, short or no beginnings, one text is the start of another, and some
    // are equal or differ in case alone, so that the shared length both grows and shrinks from one
    // key to the next.
    const std::string texts[] = {
        "/data/Report",        "/data/report", "/data/Rep", "/data",      "",
        "/data/report/x",      "/d",           "/DATA/b",   "/data/\xFF", "/e",
        "/data/R\xC3\xA9port", "/data/report"};
    SortKeyTable table(root, 0);
    for (const std::string& text : texts) table.add(text);
    for (std::size_t a = 0; a < std::size(texts); ++a) {
        for (std::size_t b = 0; b < std::size(texts); ++b) {
            int whole = root.compare(texts[a], texts[b]);
            int kept = table.compare(a, b);
            // The two comparisons may return different magnitudes, so both are reduced to -1, 0 or
            // 1 first; a -7 and a -1 then count as the same answer.
            EXPECT_EQ((whole > 0) - (whole < 0), (kept > 0) - (kept < 0)) << a << " " << b;
        }
    }
}

TEST(Collation, TakesTheUserLocaleFromTheEnvironment) {
    struct Saved {
        const char* name;
        // Holds no value when the variable was not set, which is restored differently from a
        // variable set to an empty text.
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name);
        // The value is copied because the pointer from getenv may no longer be valid once the
        // environment is changed.
        saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        unsetenv(name);
    }
    EXPECT_EQ(Collation::userLocale(), "");
    // The variables are set from the weakest to the strongest: LC_COLLATE wins over LANG, and
    // LC_ALL over both. What follows the dot is cut off, so "de_DE.ISO-8859-15@euro" gives
    // "de_DE".
    setenv("LANG", "sv_SE.UTF-8", 1);
    EXPECT_EQ(Collation::userLocale(), "sv_SE");
    setenv("LC_COLLATE", "de_DE.ISO-8859-15@euro", 1);
    EXPECT_EQ(Collation::userLocale(), "de_DE");
    // LC_COLLATE still names de_DE here, so "C" in LC_ALL has to decide the matter rather than be
    // skipped.
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_EQ(Collation::userLocale(), "");
    setenv("LC_ALL", "POSIX", 1);
    EXPECT_EQ(Collation::userLocale(), "");
    // The checks above are all EXPECT, which do not leave the test on failure, so this restoring
    // is reached even then.
    for (const Saved& s : saved) {
        if (s.value)
            setenv(s.name, s.value->c_str(), 1);
        else
            unsetenv(s.name);
    }
}

TEST(Snapshot, ReadsInPathOrderIgnoringCaseWithDuplicatesKept) {
    Snapshot snapshot;
    // "/d/A" comes before "/d/a" although its stamp 4 is the larger: among paths equal ignoring
    // case the path's bytes decide, not the stamp.
    fill(snapshot, {{"/d/b", 1}, {"/d/C", 2}, {"/d/a", 3}, {"/d/A", 4}, {"/d/b", 1}});
    EXPECT_EQ(linesOf(snapshot),
              (Lines{{"/d/A", 4}, {"/d/a", 3}, {"/d/b", 1}, {"/d/b", 1}, {"/d/C", 2}}));
}

TEST(Snapshot, OrdersByPathBeforeStampAndEqualPathsByStampText) {
    Snapshot snapshot;
    // As text, "-5" sorts before "10" and "10" before "9". All lines of "/d/foo" come before
    // "/d/foo bar", whatever their stamps.
    fill(snapshot, {{"/d/foo.txt", 1},
                    {"/d/foo", 9},
                    {"/d/foo bar", 1},
                    {"/d/foo", -5},
                    {"/d/foo", 10},
                    {"/d/foo0", 1},
                    {"/d", 99}});
    EXPECT_EQ(linesOf(snapshot), (Lines{{"/d", 99},
                                        {"/d/foo", -5},
                                        {"/d/foo", 10},
                                        {"/d/foo", 9},
                                        {"/d/foo bar", 1},
                                        {"/d/foo.txt", 1},
                                        {"/d/foo0", 1}}));
}

TEST(Snapshot, KeepsPathsWithTabsNewlinesAndBadUtf8Whole) {
    Snapshot snapshot;
    fill(snapshot, {{"/d/a\tb", 7}, {"/d/line\nbreak", 8}, {"/d/\xFF", 1}, {"/d/\xFE", 2}});
    ASSERT_EQ(snapshot.count(), 4u);
    Lines lines = linesOf(snapshot);
    // Ill-formed bytes read as U+FFFD, which sorts after the letters.
    EXPECT_EQ(lines,
              (Lines{{"/d/a\tb", 7}, {"/d/line\nbreak", 8}, {"/d/\xFE", 2}, {"/d/\xFF", 1}}));
    // A line is the path, a TAB and the stamp. With a TAB in the path as well, the last one is the
    // separator.
    EXPECT_EQ(snapshot.line(0), "/d/a\tb\t7");
}

TEST(Snapshot, RefusesLinesBeyondItsCapacityAndKeepsThoseBefore) {
    Snapshot snapshot(3);
    fill(snapshot, {{"/d/c", 3}, {"/d/a", 1}, {"/d/b", 2}});
    try {
        snapshot.add("/d/0", 0);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Unable to insert a line");
    }
    EXPECT_EQ(linesOf(snapshot), (Lines{{"/d/a", 1}, {"/d/b", 2}, {"/d/c", 3}}));
    Snapshot roomy;
    // The longest path accepted has 2^24 - 1 = 16,777,215 bytes. The refused one leaves nothing
    // behind, since the next path added is found at index 0.
    EXPECT_THROW(roomy.add(std::string(std::size_t{1} << 24, 'a'), 0), Error);
    roomy.add(std::string((std::size_t{1} << 24) - 1, 'a'), 0);
    EXPECT_EQ(roomy.path(0).size(), (std::size_t{1} << 24) - 1);
}

TEST(Snapshot, ClearEmptiesAndRefillsAcrossManyChunks) {
    Snapshot snapshot;
    const std::string longName(300 * 1024, 'a');
    for (int round = 0; round < 2; ++round) {
        snapshot.clear();
        EXPECT_EQ(snapshot.count(), 0u);
        // Added in falling order with stamps that differ by one between the rounds, so a line left
        // over from the first round would show.
        for (int i = 20000; i > 0; --i)
            snapshot.add("/some/longer/directory/name/entry-" + std::to_string(i), i + round);
        snapshot.add("/" + longName, round);
        ASSERT_EQ(snapshot.count(), 20001u);
        EXPECT_EQ(snapshot.line(0), "/" + longName + "\t" + std::to_string(round));
        EXPECT_EQ(snapshot.path(1), "/some/longer/directory/name/entry-1");
        // Numbers sort as text, so "entry-9999" comes last, after "entry-20000", and its stamp is
        // 9999 plus the round.
        EXPECT_EQ(snapshot.stamp(20000), 9999 + round);
    }
}

// A snapshot that shares its paths' bytes with another reads them whole after
// the other is cleared, refilled or gone; a chunk it uses little of is copied
// out rather than kept alive.
TEST(Snapshot, SharedPathsOutliveTheSnapshotTheyCameFrom) {
    auto donor = std::make_unique<Snapshot>();
    Lines expected;
    for (int i = 0; i < 12000; ++i) {
        expected.emplace_back("/some/folder/entry-" + std::to_string(i), i);
        donor->add(expected.back().first, i, {std::uint64_t(i), i * 10}, {std::uint64_t(i) + 1});
    }
    Snapshot sharing;
    // k counts in order of adding in the donor, for added() as well as for addSharingPath, not in
    // sorted order.
    for (std::size_t k = 0; k < donor->count(); ++k) {
        const Snapshot::Line line = donor->added(k);
        sharing.addSharingPath(*donor, k, line.stamp, line.detail, line.identity);
    }
    sharing.compactSharedPaths();
    // The first chunk is full and stays shared; the last holds few paths.
    EXPECT_EQ(sharing.added(0).path.data(), donor->added(0).path.data());
    EXPECT_NE(sharing.added(11999).path.data(), donor->added(11999).path.data());

    donor->clear();
    // Refilling writes other bytes into whatever storage the donor uses again; a path wrongly left
    // pointing there would read as a run of x.
    for (int i = 0; i < 12000; ++i) donor->add(std::string(30, 'x'), i);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const Snapshot::Line line = sharing.added(k);
        ASSERT_EQ(line.path, expected[k].first) << k;
        EXPECT_EQ(line.detail.modifiedNanoseconds, expected[k].second * 10);
        EXPECT_EQ(line.identity.inode, std::uint64_t(k) + 1);
    }
    donor.reset();
    Snapshot again;
    again.addFrom(sharing, 0, sharing.count());
    std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return Collation::forUser().compare(a.first, b.first) < 0;
    });
    EXPECT_EQ(linesOf(again), expected);
    // The copy keeps the order of adding as well, not just the sorted view compared above.
    EXPECT_TRUE(again.sameAdditionsAs(sharing));
}

TEST(Snapshot, RemembersTheOrderOfAdding) {
    Snapshot first, second;
    fill(first, {{"/d/b", 1}, {"/d/a", 2}});
    fill(second, {{"/d/b", 1}, {"/d/a", 2}});
    EXPECT_EQ(first.added(0).path, "/d/b");
    EXPECT_TRUE(first.sameAdditionsAs(second));
    second.clear();
    // The same two lines, which read alike by index, but were added the other way round.
    fill(second, {{"/d/a", 2}, {"/d/b", 1}});
    EXPECT_FALSE(first.sameAdditionsAs(second));
}

}  // namespace
}  // namespace vestrel
