/*
 * Checks how assemble joins the scans of several slots into one snapshot with a range for each
 * slot, and how compareParts turns a baseline and newer parts into change records. The snapshots
 * are built by hand, so no folder is read. In the last test the ranges from assemble go back into
 * compareParts, which is how a record finds its slot even when two slots hold the same path.
 */
#include "engine/slot_comparison.h"
#include "tests/support/change_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vestrel {
namespace {

using ::testing::ElementsAre;

// One stamp serves all the paths, so two snapshots of the same paths with stamps 1 and 2 differ in
// every line.
std::shared_ptr<Snapshot> snapshotOf(std::initializer_list<const char*> paths, int stamp = 1) {
    auto snapshot = std::make_shared<Snapshot>();
    for (const char* path : paths) snapshot->add(path, stamp);
    return snapshot;
}

// A lone part is shared and not copied, hence the pointer comparison. Ranges are half open: slot 2
// has [0, 2), and the unused slot 4 is empty. With two parts, "/b/z" of slot 0 precedes "/a/x" of
// slot 3, so slots and not paths set the order, and slot 3 gets [1, 3).
TEST(AssembleSlots, OneWholePartIsTakenAsItIsAndSeveralAreCopiedInSlotOrder) {
    const auto one = snapshotOf({"/a/x", "/a/y"});
    SlotParts single;
    single[2] = SlotLines::all(one);
    const Assembled taken = assemble(single);
    EXPECT_EQ(taken.snapshot.get(), one.get());
    EXPECT_EQ(taken.ranges[2].begin, 0u);
    EXPECT_EQ(taken.ranges[2].end, 2u);
    EXPECT_EQ(taken.ranges[4].begin, taken.ranges[4].end);

    const auto two = snapshotOf({"/b/z"});
    SlotParts both;
    both[0] = SlotLines::all(two);
    both[3] = SlotLines::all(one);
    const Assembled copied = assemble(both);
    EXPECT_NE(copied.snapshot.get(), one.get());
    ASSERT_EQ(copied.snapshot->count(), 3u);
    EXPECT_EQ(copied.snapshot->added(0).path, "/b/z");
    EXPECT_EQ(copied.snapshot->added(1).path, "/a/x");
    EXPECT_EQ(copied.ranges[3].begin, 1u);
    EXPECT_EQ(copied.ranges[3].end, 3u);
}

TEST(CompareParts, AScanThatRepeatsTheBaselineIsNotPutTogether) {
    const auto baseline = snapshotOf({"/a/x", "/a/y"});
    SlotParts same;
    same[0] = SlotLines::all(snapshotOf({"/a/x", "/a/y"}));
    const Comparison unchanged = compareParts(*baseline, same, {});
    EXPECT_TRUE(unchanged.records->empty());
    // Without changes there is no later snapshot, so a caller must check for null before using it.
    EXPECT_EQ(unchanged.later.snapshot, nullptr);

    SlotParts touched;
    touched[0] = SlotLines::all(snapshotOf({"/a/x", "/a/y"}, 2));
    // Records handed in come out ahead of those the comparison finds, as the expected lines show.
    ChangeRecords notes;
    notes.add({1, ReportLineKind::unreachable, "/b/", "x", std::nullopt, std::nullopt});
    const Comparison changed = compareParts(*baseline, touched, std::move(notes));
    EXPECT_THAT(testing::reportLinesOf(*changed.records),
                ElementsAre("Unreachable /b/ (x)", "Modified /a/x", "Modified /a/y"));
    ASSERT_NE(changed.later.snapshot, nullptr);
}

// Each slot's entries, as a scan of its folder found them.
struct Seen {
    // Counted from zero, while the case names below count from one: "slot 3" is 2 here.
    int slot;
    const char* path;
    std::int32_t stamp;
    std::uint64_t size;
    std::int64_t nanoseconds;
    std::uint64_t inode;
};

// Slots without entries get an empty snapshot and are not left unset, so a missing file reads as
// deleted from a folder that was scanned.
SlotParts partsOf(std::initializer_list<Seen> entries) {
    SlotParts parts;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        auto snapshot = std::make_shared<Snapshot>();
        for (const Seen& seen : entries)
            if (seen.slot == slot)
                snapshot->add(seen.path, seen.stamp, {seen.size, seen.nanoseconds},
                              {seen.inode, EntryType::file});
        parts[slot] = SlotLines::all(snapshot);
    }
    return parts;
}

// The device is passed separately because it belongs to the slot's folder and is not part of Seen.
EntryState state(const Seen& seen, std::uint64_t device) {
    return {seen.stamp, seen.size, seen.nanoseconds, {seen.inode, EntryType::file}, device};
}

// The records name the slot and carry what either scan knew: stamp, size,
// time in nanoseconds, type and inode, and the device of the slot's folder.
TEST(CompareParts, RecordsTellTheSlotAndWhatEitherScanKnew) {
    // The variants differ from a in one respect each: aGrown in size (10 to 11), aTouched in
    // nanoseconds (100 to 101) under the same stamp. The entry twice has the path and inode of a
    // but sits in slot index 3.
    const Seen a{0, "/a/x", 1, 10, 100, 7};
    const Seen aGrown{0, "/a/x", 1, 11, 100, 7};
    const Seen aTouched{0, "/a/x", 1, 10, 101, 7};
    const Seen c{2, "/c/y", 5, 20, 200, 9};
    const Seen cNew{2, "/c/z", 6, 30, 300, 12};
    const Seen twice{3, "/a/x", 1, 10, 100, 7};
    const Seen twiceGrown{3, "/a/x", 1, 12, 100, 7};
    struct Case {
        const char* name;
        std::initializer_list<Seen> before;
        std::initializer_list<Seen> after;
        std::vector<ChangeRecord> expected;
    };
    const Case cases[] = {
        {"added in slot 3",
         {a, c},
         {a, c, cNew},
         {{2, ReportLineKind::added, "/c/z", {}, std::nullopt, state(cNew, 31)}}},
        {"deleted in slot 1",
         {a, c},
         {c},
         {{0, ReportLineKind::deleted, "/a/x", {}, state(a, 10), std::nullopt}}},
        {"grown",
         {a, c},
         {aGrown, c},
         {{0, ReportLineKind::modified, "/a/x", {}, state(a, 10), state(aGrown, 10)}}},
        {"touched within its stamp",
         {a},
         {aTouched},
         {{0, ReportLineKind::modified, "/a/x", {}, state(a, 10), state(aTouched, 10)}}},
        {"one folder in two slots: each record has its slot's own scan",
         {a, twice},
         {aGrown, twiceGrown},
         {{0, ReportLineKind::modified, "/a/x", {}, state(a, 10), state(aGrown, 10)},
          {3, ReportLineKind::modified, "/a/x", {}, state(twice, 40), state(twiceGrown, 40)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Assembled earlier = assemble(partsOf(c.before));
        // Slot index 2 has device 30 at the start and 31 in the scan, so the added "/c/z" must
        // carry 31. The deleted "/a/x" carries 10, the start device of its own slot.
        const Comparison comparison = compareParts(*earlier.snapshot, partsOf(c.after), {},
                                                   {.startRanges = earlier.ranges,
                                                    .startDevices = {10, 0, 30, 40, 0},
                                                    .scanDevices = {10, 0, 31, 40, 0}});
        std::vector<ChangeRecord> found;
        for (std::size_t i = 0; i < comparison.records->count(); ++i)
            found.push_back(comparison.records->at(i));
        // Whole records are compared in order, so an extra record, or one under the wrong slot,
        // fails the case.
        EXPECT_EQ(found, c.expected);
    }
}

}  // namespace
}  // namespace vestrel
