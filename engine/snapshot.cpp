#include "engine/snapshot.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <numeric>

#include "engine/entry_line.h"
#include "engine/error.h"

namespace vestrel {

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;

// Lines with equal paths stand in the order of their stamp parts as texts.
int compareStampTexts(std::int32_t a, std::int32_t b) {
    if (a == b) return 0;
    char textA[16], textB[16];
    auto endA = std::to_chars(textA, textA + sizeof textA, a).ptr;
    auto endB = std::to_chars(textB, textB + sizeof textB, b).ptr;
    return std::string_view(textA, endA - textA).compare(std::string_view(textB, endB - textB));
}

}  // namespace

Snapshot::Snapshot() : Snapshot(kDefaultCapacity) {}

Snapshot::Snapshot(std::size_t capacity) : collation_(&Collation::forUser()), capacity_(capacity) {}

Snapshot::~Snapshot() = default;

void Snapshot::clear() {
    entries_.clear();
    order_.clear();
    ordered_ = true;
    chunk_ = 0;
    used_ = 0;
}

void Snapshot::add(std::string_view path, std::int32_t stamp, Detail detail,
                   EntryIdentity identity) {
    if (entries_.size() >= capacity_ || path.size() > std::numeric_limits<std::uint32_t>::max())
        throw Error("Unable to insert a line");
    Entry entry{};
    char* bytes = reserveBytes(path.size(), entry);
    if (!path.empty()) std::memcpy(bytes, path.data(), path.size());
    entry.length = static_cast<std::uint32_t>(path.size());
    entry.stamp = stamp;
    entry.size = detail.size;
    entry.modifiedNanoseconds = detail.modifiedNanoseconds;
    entry.inode = identity.inode;
    entry.type = identity.type;
    entries_.push_back(entry);
    ordered_ = false;
}

void Snapshot::addFrom(const Snapshot& other, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
        const Line line = other.added(k);
        add(line.path, line.stamp, line.detail, line.identity);
    }
}

char* Snapshot::reserveBytes(std::size_t length, Entry& entry) {
    if (chunks_.empty() || used_ + length > chunkSizes_[chunk_]) {
        if (!chunks_.empty()) ++chunk_;
        used_ = 0;
        if (chunk_ == chunks_.size()) {
            chunks_.emplace_back();
            chunkSizes_.push_back(0);
        }
        if (chunkSizes_[chunk_] < length) {
            std::size_t size = std::max(kChunkBytes, length);
            chunks_[chunk_] = std::make_unique_for_overwrite<char[]>(size);
            chunkSizes_[chunk_] = size;
        }
    }
    entry.chunk = static_cast<std::uint32_t>(chunk_);
    entry.offset = static_cast<std::uint32_t>(used_);
    used_ += length;
    return chunks_[chunk_].get() + entry.offset;
}

const Snapshot::Entry& Snapshot::ordered(std::size_t i) const {
    if (!ordered_) {
        order_.resize(entries_.size());
        std::iota(order_.begin(), order_.end(), 0u);
        sortAddedIndices(order_);
        ordered_ = true;
    }
    return entries_.at(order_.at(i));
}

std::string Snapshot::line(std::size_t i) const {
    const Entry& entry = ordered(i);
    return entryLine(pathOf(entry), entry.stamp);
}

std::string_view Snapshot::path(std::size_t i) const {
    return pathOf(ordered(i));
}

std::int32_t Snapshot::stamp(std::size_t i) const {
    return ordered(i).stamp;
}

bool Snapshot::sameAdditionsAs(const Snapshot& other) const {
    if (entries_.size() != other.entries_.size()) return false;
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const Entry& mine = entries_[k];
        const Entry& theirs = other.entries_[k];
        if (mine.stamp != theirs.stamp || mine.length != theirs.length) return false;
        if (mine.size != theirs.size || mine.modifiedNanoseconds != theirs.modifiedNanoseconds)
            return false;
        if (pathOf(mine) != other.pathOf(theirs)) return false;
    }
    return true;
}

// Sort keys are computed once per line and dropped afterwards: a snapshot is
// ordered rarely, and only the lines being ordered need them.
void Snapshot::sortAddedIndices(std::vector<std::uint32_t>& indices) const {
    const std::size_t n = indices.size();
    std::size_t pathBytes = 0;
    for (std::uint32_t k : indices) pathBytes += entries_.at(k).length;
    SortKeyTable keys(*collation_, pathBytes);
    for (std::uint32_t k : indices) keys.add(pathOf(entries_[k]));

    std::vector<std::uint32_t> positions(n);
    std::iota(positions.begin(), positions.end(), 0u);
    std::sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (int byKey = keys.compare(a, b); byKey != 0) return byKey < 0;
        const Entry& entryA = entries_[indices[a]];
        const Entry& entryB = entries_[indices[b]];
        if (int byBytes = pathOf(entryA).compare(pathOf(entryB)); byBytes != 0) return byBytes < 0;
        return compareStampTexts(entryA.stamp, entryB.stamp) < 0;
    });
    std::vector<std::uint32_t> sorted(n);
    for (std::size_t p = 0; p < n; ++p) sorted[p] = indices[positions[p]];
    indices.swap(sorted);
}

}  // namespace vestrel
