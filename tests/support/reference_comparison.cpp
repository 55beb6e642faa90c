/*
 * Finds lines by collation sort key and settles ties by the bytes of the path. compareEntry relies
 * on binSearch, which runs lowerBound once for the first equal key and again from there for the
 * exact path. Both searches need the snapshot sorted by sort key, then by path bytes.
 */
#include "tests/support/reference_comparison.h"

#include <string>

namespace vestrel {

namespace {

// Lines before low sort below the key and lines from high on do not; count() means that every line
// sorts below it.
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
    // binSearch may answer a line that differs in letter case, which counts as absent here.
    if (found < 0 || other.path(found) != line.path) return kAbsent;
    for (std::size_t i = found; i < other.count() && other.path(i) == line.path; ++i)
        if (other.lineAt(i).sameStateAs(line)) return kUnchanged;
    return kModified;
}

}  // namespace vestrel
