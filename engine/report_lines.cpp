/*
 * Packs lines end to end into large chunks and notes each one's chunk, offset and length in a
 * span. A full chunk is left as it is and a new one begun, so views handed out by line stay valid
 * as more lines are added.
 */
#include "engine/report_lines.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/error.h"

namespace vestrel {

namespace {

constexpr std::size_t kChunkBytes = 1024 * 1024;

}  // namespace

void ReportLines::append(std::string_view line) {
    if (line.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error("Unable to insert a line");
    if (chunks_.empty() || used_ + line.size() > chunkSize_) {
        // A line over 1 MiB gets a chunk of exactly its size.
        chunkSize_ = std::max(kChunkBytes, line.size());
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize_));
        used_ = 0;
    }
    // An empty view may hold a null pointer, which memcpy must not get.
    if (!line.empty()) std::memcpy(chunks_.back().get() + used_, line.data(), line.size());
    spans_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1),
                      static_cast<std::uint32_t>(used_), static_cast<std::uint32_t>(line.size())});
    used_ += line.size();
}

std::vector<std::string> ReportLines::first(std::size_t most) const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min(most, count()); ++i) lines.emplace_back(line(i));
    return lines;
}

}  // namespace vestrel
