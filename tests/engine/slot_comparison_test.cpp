#include "engine/slot_comparison.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vestrel {
namespace {

using ::testing::ElementsAre;

std::shared_ptr<Snapshot> snapshotOf(std::initializer_list<const char*> paths, int stamp = 1) {
    auto snapshot = std::make_shared<Snapshot>();
    for (const char* path : paths) snapshot->add(path, stamp);
    return snapshot;
}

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
    EXPECT_TRUE(unchanged.lines->empty());
    EXPECT_EQ(unchanged.later.snapshot, nullptr);

    SlotParts touched;
    touched[0] = SlotLines::all(snapshotOf({"/a/x", "/a/y"}, 2));
    const Comparison changed = compareParts(*baseline, touched, {"Unreachable /b/ (x)"});
    EXPECT_THAT(changed.lines->first(10),
                ElementsAre("Unreachable /b/ (x)", "Modified /a/x", "Modified /a/y"));
    ASSERT_NE(changed.later.snapshot, nullptr);
}

}  // namespace
}  // namespace vestrel
