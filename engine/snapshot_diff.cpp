#include "engine/snapshot_diff.h"

#include <functional>
#include <string>
#include <vector>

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

std::size_t lowerBound(const Snapshot& snapshot, std::size_t low, std::string_view key,
                       const std::string& sortKey, bool byBytesToo) {
    std::size_t high = snapshot.count();
    std::string probe;
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        std::string_view path = snapshot.path(mid);
        snapshot.collation().sortKey(path, probe);
        int order = probe.compare(sortKey);
        if (order == 0 && byBytesToo) order = path.compare(key);
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

}  // namespace

int binSearch(std::string_view key, const Snapshot& snapshot) {
    if (snapshot.count() == 0) return -1;
    std::string sortKey, probe;
    snapshot.collation().sortKey(key, sortKey);
    std::size_t first = lowerBound(snapshot, 0, key, sortKey, false);
    if (first == snapshot.count()) return -1;
    snapshot.collation().sortKey(snapshot.path(first), probe);
    if (probe != sortKey) return -1;
    std::size_t exact = lowerBound(snapshot, first, key, sortKey, true);
    if (exact < snapshot.count() && snapshot.path(exact) == key) return static_cast<int>(exact);
    return static_cast<int>(first);
}

int compareEntry(const Snapshot::Line& line, const Snapshot& other) {
    int found = binSearch(line.path, other);
    if (found < 0 || other.path(found) != line.path) return kAbsent;
    for (std::size_t i = found; i < other.count() && other.path(i) == line.path; ++i)
        if (other.lineAt(i).sameStateAs(line)) return kUnchanged;
    return kModified;
}

// Gives the report of the two passes (each baseline line against the scan,
// then each scan line against the baseline) without ordering either snapshot:
// lines are matched by exact path, and only the reported ones are sorted into
// snapshot order. A scan that repeats the baseline line for line needs no
// more than one walk over both.
bool reportDifferences(const Snapshot& start, const Snapshot& scan, ChangeReport& report) {
    if (start.sameAdditionsAs(scan)) return false;

    ExactPathIndex baseline(start);
    std::vector<std::uint8_t> marks(start.count(), 0);
    std::vector<std::uint32_t> added;
    for (std::size_t k = 0; k < scan.count(); ++k) {
        Snapshot::Line line = scan.added(k);
        bool found = false;
        baseline.forEach(line.path, [&](std::uint32_t b) {
            found = true;
            marks[b] |= kPathSeen;
            if (start.added(b).sameStateAs(line)) marks[b] |= kStateSeen;
        });
        if (!found) added.push_back(static_cast<std::uint32_t>(k));
    }

    std::vector<std::uint32_t> changed;
    for (std::size_t b = 0; b < marks.size(); ++b)
        if ((marks[b] & kStateSeen) == 0) changed.push_back(static_cast<std::uint32_t>(b));

    start.sortAddedIndices(changed);
    for (std::uint32_t b : changed) {
        const char* word = (marks[b] & kPathSeen) != 0 ? "Modified " : "Deleted ";
        report.add(word + std::string(start.added(b).path));
    }
    scan.sortAddedIndices(added);
    for (std::uint32_t k : added) report.add("Added " + std::string(scan.added(k).path));
    return !changed.empty() || !added.empty();
}

}  // namespace vestrel
