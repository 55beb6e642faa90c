/*
 * Moves a cursor, next_, forward through one folder's earlier lines: a hit sets it just past the
 * match, a miss leaves it in place, so a new name costs at most eight comparisons.
 */
#include "engine/earlier_paths.h"

#include <algorithm>

namespace vestrel {

EarlierPaths::EarlierPaths(const SlotLines& earlier)
    : snapshot_(earlier.source.get()),
      next_(earlier.range.begin),
      end_(snapshot_ ? std::min(earlier.range.end, snapshot_->count()) : 0) {}

std::optional<std::size_t> EarlierPaths::find(std::string_view path) {
    const std::size_t last = std::min(end_, next_ + kLookAhead);
    for (std::size_t k = next_; k < last; ++k) {
        if (snapshot_->added(k).path != path) continue;
        next_ = k + 1;
        return k;
    }
    return std::nullopt;
}

std::optional<std::size_t> EarlierPaths::findStored(const char* bytes, std::size_t offset) {
    const std::size_t last = std::min(end_, next_ + kLookAhead);
    for (std::size_t k = next_; k < last; ++k) {
        const std::string_view path = snapshot_->added(k).path;
        // Compares addresses, not text; the size test keeps the offset inside the path.
        if (path.size() < offset || path.data() + offset != bytes) continue;
        next_ = k + 1;
        return k;
    }
    return std::nullopt;
}

}  // namespace vestrel
