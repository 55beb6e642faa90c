#include "engine/snapshot_diff.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/rename_pairing.h"

namespace vestrel {

namespace {

// Every line of a snapshot by its exact path (open addressing over the order
// of adding). The comparison needs exact paths only: collation is for order.
class ExactPathIndex {
  public:
    explicit ExactPathIndex(const Snapshot& snapshot) : snapshot_(snapshot) {
        std::size_t size = 16;
        while (size < snapshot.count() * 2) size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
        for (std::size_t k = 0; k < snapshot.count(); ++k) {
            std::uint64_t hash = hashOf(snapshot.added(k).path);
            std::size_t pos = hash & mask_;
            while (slots_[pos] != 0) pos = (pos + 1) & mask_;
            slots_[pos] = (hash & kHashBits) | (k + 1);
        }
    }

    // Calls visit(k) for every line k whose path is exactly `path`.
    template <typename Visit>
    void forEach(std::string_view path, Visit visit) const {
        std::uint64_t hash = hashOf(path);
        for (std::size_t pos = hash & mask_; slots_[pos] != 0; pos = (pos + 1) & mask_) {
            std::uint64_t slot = slots_[pos];
            if ((slot & kHashBits) != (hash & kHashBits)) continue;
            std::uint32_t k = static_cast<std::uint32_t>(slot & ~kHashBits) - 1;
            if (snapshot_.added(k).path == path) visit(k);
        }
    }

  private:
    static constexpr std::uint64_t kHashBits = 0xFFFFFFFF00000000u;
    static std::uint64_t hashOf(std::string_view path) {
        return std::hash<std::string_view>{}(path);
    }

    const Snapshot& snapshot_;
    std::vector<std::uint64_t> slots_;
    std::size_t mask_ = 0;
};

// Marks of a baseline line, set while the scan is matched against it.
constexpr std::uint8_t kPathSeen = 1;
constexpr std::uint8_t kStateSeen = 2;

int slotOf(const SlotRanges& ranges, std::size_t k) {
    for (std::size_t slot = 0; slot < ranges.size(); ++slot)
        if (k >= ranges[slot].begin && k < ranges[slot].end) return static_cast<int>(slot);
    return 0;
}

EntryState stateOf(const Snapshot::Line& line, std::uint64_t device) {
    return {line.stamp, line.detail.size, line.detail.modifiedNanoseconds, line.identity, device};
}

}  // namespace

// Gives the report of the two passes (each baseline line against the scan,
// then each scan line against the baseline) without ordering either snapshot:
// lines are matched by exact path, and only the reported ones are sorted into
// snapshot order. A scan that repeats the baseline line for line needs no
// more than one walk over both.
bool reportDifferences(const Snapshot& start, const Snapshot& scan, ChangeRecords& records,
                       const SlotSides& slots) {
    if (start.sameAdditionsAs(scan)) return false;

    const std::size_t first = records.count();
    const bool sameDevices = slots.startDevices == slots.scanDevices;
    // Another file at the same path (an inode or device that is known on
    // both sides and differs) is told to the pairing as a modified entry,
    // which it drops again when nothing pairs and nothing else changed.
    auto sameIdentity = [&](std::uint32_t b, const Snapshot::Line& line, std::size_t k) {
        const std::uint64_t inode = start.added(b).identity.inode;
        if (inode != line.identity.inode && inode != 0 && line.identity.inode != 0) return false;
        if (sameDevices) return true;
        const std::uint64_t device = slots.startDevices[slotOf(slots.startRanges, b)];
        const std::uint64_t later = slots.scanDevices[slotOf(slots.scanRanges, k)];
        return device == later || device == 0 || later == 0;
    };

    ExactPathIndex baseline(start);
    std::vector<std::uint8_t> marks(start.count(), 0);
    // For a modified line: the scan's line of the same path (the last seen).
    std::vector<std::uint32_t> seenAt(start.count(), 0);
    std::vector<std::uint32_t> added;
    for (std::size_t k = 0; k < scan.count(); ++k) {
        Snapshot::Line line = scan.added(k);
        bool found = false;
        baseline.forEach(line.path, [&](std::uint32_t b) {
            found = true;
            // Where one folder stands in two slots, the line of the same slot.
            if ((marks[b] & kPathSeen) == 0 ||
                slotOf(slots.scanRanges, k) == slotOf(slots.startRanges, b))
                seenAt[b] = static_cast<std::uint32_t>(k);
            marks[b] |= kPathSeen;
            if (start.added(b).sameStateAs(line) && sameIdentity(b, line, k))
                marks[b] |= kStateSeen;
        });
        if (!found) added.push_back(static_cast<std::uint32_t>(k));
    }

    std::vector<std::uint32_t> changed;
    for (std::size_t b = 0; b < marks.size(); ++b)
        if ((marks[b] & kStateSeen) == 0) changed.push_back(static_cast<std::uint32_t>(b));

    std::size_t modified = 0;
    for (std::uint32_t b : changed) modified += (marks[b] & kPathSeen) != 0 ? 1 : 0;
    records.reserve(changed.size() + added.size(), changed.size() + modified + added.size());
    start.sortAddedIndices(changed);
    for (std::uint32_t b : changed) {
        const Snapshot::Line line = start.added(b);
        const int slot = slotOf(slots.startRanges, b);
        ChangeRecord record{slot,
                            ReportLineKind::deleted,
                            line.path,
                            {},
                            stateOf(line, slots.startDevices[slot]),
                            std::nullopt};
        if ((marks[b] & kPathSeen) != 0) {
            const int laterSlot = slotOf(slots.scanRanges, seenAt[b]);
            record.kind = ReportLineKind::modified;
            record.after = stateOf(scan.added(seenAt[b]), slots.scanDevices[laterSlot]);
        }
        records.add(record);
    }
    scan.sortAddedIndices(added);
    for (std::uint32_t k : added) {
        const Snapshot::Line line = scan.added(k);
        const int slot = slotOf(slots.scanRanges, k);
        records.add({slot,
                     ReportLineKind::added,
                     line.path,
                     {},
                     std::nullopt,
                     stateOf(line, slots.scanDevices[slot])});
    }
    pairRenames(records, first);
    return records.count() > first;
}

}  // namespace vestrel
