#include "engine/snapshot_diff.h"

#include "engine/report_line_kind.h"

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

}  // namespace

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
        const ReportLineKind kind =
            (marks[b] & kPathSeen) != 0 ? ReportLineKind::modified : ReportLineKind::deleted;
        report.add(reportLine(kind, start.added(b).path));
    }
    scan.sortAddedIndices(added);
    for (std::uint32_t k : added) report.add(reportLine(ReportLineKind::added, scan.added(k).path));
    return !changed.empty() || !added.empty();
}

}  // namespace vestrel
