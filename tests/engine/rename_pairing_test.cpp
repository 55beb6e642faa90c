// An entry that kept its identity and state under another name is told as
// one Renamed or Moved line, the same whether a tick or an event found it.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/entry_look.h"
#include "engine/slot_comparison.h"
#include "tests/support/change_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vestrel {
namespace {

const char* const kFolders[] = {"/a", "/b"};
constexpr std::uint64_t kDevice = 2049;

// One entry of slot 1 ("/a") or 2 ("/b") as a scan found it.
struct Entry {
    int slot;
    std::string name;
    std::uint64_t inode;
    std::uint64_t size = 5;
    std::int64_t mtime = 1'000'000'000'000'000'000;
    bool operator==(const Entry&) const = default;
};

std::string pathOf(const Entry& entry) {
    return std::string(kFolders[entry.slot]) + "/" + entry.name;
}

// The entries as slot parts: each slot's lines in one snapshot of its own.
SlotParts partsOf(const std::vector<Entry>& entries) {
    SlotParts parts;
    for (int slot = 0; slot < 2; ++slot) {
        auto snapshot = std::make_shared<Snapshot>();
        for (const Entry& entry : entries)
            if (entry.slot == slot)
                snapshot->add(pathOf(entry), static_cast<std::int32_t>(entry.mtime / 1'000'000'000),
                              {entry.size, entry.mtime}, {entry.inode, EntryType::file});
        parts[slot] = SlotLines::all(snapshot);
    }
    return parts;
}

SlotSides sidesOf(const Assembled& earlier) {
    SlotSides sides{.startRanges = earlier.ranges};
    sides.startDevices.fill(kDevice);
    sides.scanDevices.fill(kDevice);
    return sides;
}

// The names an event would have named: every entry of the slot that is not
// on both sides alike. The others are left to the baseline.
SlotLooks looksOf(const std::vector<Entry>& before, const std::vector<Entry>& after,
                  const SlotParts& afterParts) {
    SlotLooks looks;
    for (int slot = 0; slot < 2; ++slot) {
        std::set<std::string> names;
        auto differing = [&](const std::vector<Entry>& mine, const std::vector<Entry>& theirs) {
            for (const Entry& entry : mine)
                if (entry.slot == slot &&
                    std::find(theirs.begin(), theirs.end(), entry) == theirs.end())
                    names.insert(entry.name);
        };
        differing(before, after);
        differing(after, before);
        if (names.empty()) continue;
        auto found = std::make_shared<Snapshot>();
        const Snapshot& scanned = *afterParts[slot].source;
        for (std::size_t k = 0; k < scanned.count(); ++k) {
            const std::string_view path = scanned.added(k).path;
            if (names.contains(std::string(path.substr(path.rfind('/') + 1))))
                found->addFrom(scanned, k, k + 1);
        }
        looks[slot] = EntryLook{
            kFolders[slot], std::make_shared<std::vector<std::string>>(names.begin(), names.end()),
            SlotLines::all(found)};
    }
    return looks;
}

TEST(RenamePairing, ATickAndAnEventTellTheSameRenames) {
    const Entry bystander{0, "bystander", 1};
    const struct {
        const char* what;
        std::vector<Entry> before;
        std::vector<Entry> after;
        std::vector<std::string> report;
    } cases[] = {
        {"renamed in its folder",
         {{0, "draft.txt", 11}},
         {{0, "final.txt", 11}},
         {"Renamed /a/draft.txt to /a/final.txt"}},
        {"moved to another slot's folder", {{0, "x", 12}}, {{1, "x", 12}}, {"Moved /a/x to /b/x"}},
        {"renamed and written",
         {{0, "draft.txt", 11}},
         {{0, "final.txt", 11, 6}},
         {"Deleted /a/draft.txt", "Added /a/final.txt"}},
        {"its inode given to a file of another size",
         {{0, "old", 13}},
         {{0, "new", 13, 9}},
         {"Deleted /a/old", "Added /a/new"}},
        {"its inode given to a file of another time, a nanosecond apart",
         {{0, "old", 13}},
         {{0, "new", 13, 5, 1'000'000'000'000'000'001}},
         {"Deleted /a/old", "Added /a/new"}},
        {"two renames swapping names",
         {{0, "a", 21, 1}, {0, "b", 22, 2}},
         {{0, "a", 22, 2}, {0, "b", 21, 1}},
         {"Renamed /a/a to /a/b", "Renamed /a/b to /a/a"}},
        {"renamed over another entry",
         {{0, "a", 41, 1}, {0, "b", 42, 2}},
         {{0, "b", 41, 1}},
         {"Renamed /a/a to /a/b", "Deleted /a/b"}},
        {"renamed, and a new entry under the old name",
         {{0, "a", 41, 1}},
         {{0, "a", 43, 2}, {0, "b", 41, 1}},
         {"Renamed /a/a to /a/b", "Added /a/a"}},
        {"two hard links, both renamed",
         {{0, "l1", 31}, {0, "l2", 31}},
         {{0, "m1", 31}, {0, "m2", 31}},
         {"Deleted /a/l1", "Deleted /a/l2", "Added /a/m1", "Added /a/m2"}},
        {"no inode known", {{0, "x", 0}}, {{0, "y", 0}}, {"Deleted /a/x", "Added /a/y"}},
        {"standing where its deleted line stood",
         {{0, "apple", 71}, {0, "mango", 72, 1}},
         {{0, "mango", 72, 2}, {0, "zebra", 71}},
         {"Renamed /a/apple to /a/zebra", "Modified /a/mango"}},
        {"new inode numbers and nothing else changed, beside an edit",
         {{0, "s", 51}, {0, "t", 52}},
         {{0, "s", 61}, {0, "t", 62, 7}},
         {"Modified /a/t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> before = c.before;
        std::vector<Entry> after = c.after;
        before.push_back(bystander);
        after.push_back(bystander);
        const Assembled earlier = assemble(partsOf(before));
        const SlotParts scanned = partsOf(after);

        const Comparison byTick = compareParts(*earlier.snapshot, scanned, {}, sidesOf(earlier));
        ASSERT_EQ(byTick.error, "");
        EXPECT_EQ(testing::reportLinesOf(*byTick.records), c.report);

        SlotParts unchanged;
        for (int slot = 0; slot < kSlotCount; ++slot)
            unchanged[slot] = {earlier.snapshot, earlier.ranges[slot]};
        const SlotLooks looks = looksOf(before, after, scanned);
        std::vector<int> fresh;
        for (int slot = 0; slot < 2; ++slot)
            if (looks[slot]) fresh.push_back(slot);
        const Comparison byEvent = compareLooks(*earlier.snapshot, earlier.ranges, unchanged, looks,
                                                fresh, {}, sidesOf(earlier));
        ASSERT_EQ(byEvent.error, "");
        EXPECT_EQ(testing::reportLinesOf(*byEvent.records), c.report);

        for (std::size_t i = 0; i < byEvent.records->count(); ++i) {
            const ChangeRecord record = byEvent.records->at(i);
            if (record.newPath.empty()) continue;
            ASSERT_TRUE(record.before && record.after);
            EXPECT_EQ(record.before->identity, record.after->identity) << "the same file";
            EXPECT_EQ(record.slot, 0) << "the slot it left";
        }
    }
}

}  // namespace
}  // namespace vestrel
