/*
 * Stores path bytes in large chunks and line records in blocks, the records pointing into the
 * chunks by index and offset. Adding checks for room, appends a record, then copies the path into
 * an own chunk or points at a donor's chunk kept alive by a shared pointer. Chunk bytes don't move
 * as lines are added, so path views survive it, though clear() and compactSharedPaths() can let
 * chunks go. Reads by snapshot order go through ordered(), which sorts an index list when needed;
 * added() bypasses it.
 */
#include "engine/snapshot.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <stdexcept>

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
    // Text order is not number order: 10 comes before 9, and -1 before 1. The longest value,
    // -2147483648, takes 11 of the 16 characters.
    return std::string_view(textA, endA - textA).compare(std::string_view(textB, endB - textB));
}

}  // namespace

Snapshot::Snapshot() : Snapshot(kDefaultCapacity) {}

Snapshot::Snapshot(std::size_t capacity) : collation_(&Collation::forUser()), capacity_(capacity) {}

Snapshot::~Snapshot() = default;

// Own chunks that no other snapshot shares are kept for the next fill; the
// rest may still be read elsewhere and are let go.
void Snapshot::clear() {
    for (Chunk& chunk : chunks_) {
        // A use count above 1 means another snapshot still reads these bytes, so they must not be
        // written again.
        if (!chunk.own || chunk.bytes.use_count() != 1) continue;
        chunk.used = 0;
        spareChunks_.push_back(std::move(chunk));
    }
    chunks_.clear();
    sharedChunks_.clear();
    lastShared_ = kNoChunk;
    writing_ = kNoChunk;
    written_ = 0;
    count_ = 0;
    order_.clear();
    ordered_ = true;
}

void Snapshot::checkRoom(std::size_t pathLength) const {
    // The length field has 24 bits, so 16777215 is the longest path it can hold.
    if (count_ >= capacity_ || pathLength >= (std::size_t{1} << 24))
        throw Error("Unable to insert a line");
}

Snapshot::Entry& Snapshot::append(std::int32_t stamp, const Detail& detail,
                                  const EntryIdentity& identity) {
    if ((count_ >> kBlockShift) == blocks_.size())
        blocks_.push_back(std::make_unique_for_overwrite<Entry[]>(kBlockLines));
    Entry& entry = entryAt(count_++);
    entry.stamp = stamp;
    entry.size = detail.size;
    entry.modifiedNanoseconds = detail.modifiedNanoseconds;
    entry.inode = identity.inode;
    entry.type = static_cast<std::uint32_t>(identity.type);
    ordered_ = false;
    return entry;
}

void Snapshot::add(std::string_view path, std::int32_t stamp, Detail detail,
                   EntryIdentity identity) {
    // Checked before the append, so a refused line leaves the snapshot unchanged.
    checkRoom(path.size());
    Entry& entry = append(stamp, detail, identity);
    char* bytes = reserveBytes(path.size(), entry);
    if (!path.empty()) std::memcpy(bytes, path.data(), path.size());
    bytes[path.size()] = '\0';
}

void Snapshot::addSharingPath(const Snapshot& donor, std::size_t k, std::int32_t stamp,
                              Detail detail, EntryIdentity identity) {
    if (k >= donor.count_) throw std::out_of_range("no such line in the snapshot");
    const Entry from = donor.entryAt(k);
    checkRoom(from.length);
    std::uint32_t chunk = from.chunk;
    // Chunk indices mean something only within one snapshot, so a foreign donor's chunk is first
    // given an index here.
    if (&donor != this) chunk = shareChunk(donor.chunks_[from.chunk]);
    Entry& entry = append(stamp, detail, identity);
    entry.chunk = chunk;
    entry.offset = from.offset;
    entry.length = from.length;
    chunks_[chunk].used += from.length + 1;
}

void Snapshot::addFrom(const Snapshot& other, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
        const Line line = other.added(k);
        addSharingPath(other, k, line.stamp, line.detail, line.identity);
    }
}

// Lines shared from one snapshot mostly come in the order of its chunks, so
// the last chunk looked up is asked first.
std::uint32_t Snapshot::shareChunk(const Chunk& chunk) {
    if (lastShared_ != kNoChunk && chunks_[lastShared_].bytes == chunk.bytes) return lastShared_;
    const auto [place, fresh] =
        sharedChunks_.try_emplace(chunk.bytes.get(), static_cast<std::uint32_t>(chunks_.size()));
    // Enters with nothing used and not owned: it is never written through this snapshot, and its
    // use grows with each line that points into it.
    if (fresh) chunks_.push_back({chunk.bytes, chunk.size, 0, false});
    lastShared_ = place->second;
    return lastShared_;
}

// Room for a path and the NUL after it.
char* Snapshot::reserveBytes(std::size_t length, Entry& entry) {
    const std::size_t bytes = length + 1;
    // A path never spans two chunks. With 4 bytes left, a 5-character path needs 6 and opens
    // another chunk; the tail stays unused.
    if (writing_ == kNoChunk || written_ + bytes > chunks_[writing_].size) {
        Chunk chunk;
        const auto spare = std::find_if(spareChunks_.begin(), spareChunks_.end(),
                                        [&](const Chunk& c) { return c.size >= bytes; });
        if (spare != spareChunks_.end()) {
            chunk = std::move(*spare);
            spareChunks_.erase(spare);
        } else {
            // A path too long for the usual size gets a chunk of exactly its own length plus the
            // NUL.
            chunk.size = std::max(kChunkBytes, bytes);
            chunk.bytes = std::make_unique_for_overwrite<char[]>(chunk.size);
            chunk.own = true;
        }
        writing_ = static_cast<std::uint32_t>(chunks_.size());
        written_ = 0;
        // Own chunks are registered too, so a donor that shares our own bytes back finds this
        // index instead of adding the chunk twice.
        sharedChunks_.emplace(chunk.bytes.get(), writing_);
        chunks_.push_back(std::move(chunk));
    }
    entry.chunk = writing_;
    entry.offset = static_cast<std::uint32_t>(written_);
    entry.length = static_cast<std::uint32_t>(length);
    written_ += bytes;
    chunks_[writing_].used += bytes;
    return chunks_[writing_].bytes.get() + entry.offset;
}

void Snapshot::compactSharedPaths() {
    std::vector<bool> sparse(chunks_.size(), false);
    bool any = false;
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
        const Chunk& chunk = chunks_[c];
        // A 262144-byte chunk is sparse at 131071 bytes used but not at 131072. Chunks emptied by
        // an earlier call have null bytes and are passed over.
        sparse[c] = !chunk.own && chunk.bytes && chunk.used * 2 < chunk.size;
        any = any || sparse[c];
    }
    if (!any) return;
    for (std::size_t k = 0; k < count_; ++k) {
        Entry& entry = entryAt(k);
        // Copying may append own chunks beyond the table made above; lines already there need no
        // move.
        if (entry.chunk >= sparse.size() || !sparse[entry.chunk]) continue;
        // Source and length are taken first, because reserveBytes overwrites the entry's place.
        const char* from = chunks_[entry.chunk].bytes.get() + entry.offset;
        const std::size_t length = entry.length;
        std::memcpy(reserveBytes(length, entry), from, length + 1);
    }
    for (std::size_t c = 0; c < sparse.size(); ++c) {
        if (!sparse[c]) continue;
        sharedChunks_.erase(chunks_[c].bytes.get());
        // Emptied in place rather than erased, so the chunk indices held by the other lines stay
        // right.
        chunks_[c] = Chunk{};
    }
    lastShared_ = kNoChunk;
}

const Snapshot::Entry& Snapshot::ordered(std::size_t i) const {
    if (!ordered_) {
        order_.resize(count_);
        std::iota(order_.begin(), order_.end(), 0u);
        sortAddedIndices(order_);
        ordered_ = true;
    }
    // at() throws std::out_of_range for an index past the last line.
    return entryAt(order_.at(i));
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
    if (count_ != other.count_) return false;
    for (std::size_t k = 0; k < count_; ++k) {
        const Entry& mine = entryAt(k);
        const Entry& theirs = other.entryAt(k);
        if (mine.stamp != theirs.stamp || mine.length != theirs.length) return false;
        if (mine.size != theirs.size || mine.modifiedNanoseconds != theirs.modifiedNanoseconds)
            return false;
        // Paths come last, after the cheaper number checks. Inode and type are not compared, so a
        // difference in those alone still counts as the same.
        if (pathOf(mine) != other.pathOf(theirs)) return false;
    }
    return true;
}

// Sort keys are computed once per line and dropped afterwards: a snapshot is
// ordered rarely, and only the lines being ordered need them.
void Snapshot::sortAddedIndices(std::vector<std::uint32_t>& indices) const {
    const std::size_t n = indices.size();
    std::size_t pathBytes = 0;
    for (std::uint32_t k : indices) {
        if (k >= count_) throw std::out_of_range("no such line in the snapshot");
        pathBytes += entryAt(k).length;
    }
    SortKeyTable keys(*collation_, pathBytes);
    for (std::uint32_t k : indices) keys.add(pathOf(entryAt(k)));

    // Keys are numbered by place in `indices`, not by line, so places are sorted and translated
    // back afterwards.
    std::vector<std::uint32_t> positions(n);
    std::iota(positions.begin(), positions.end(), 0u);
    std::sort(positions.begin(), positions.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (int byKey = keys.compare(a, b); byKey != 0) return byKey < 0;
        const Entry& entryA = entryAt(indices[a]);
        const Entry& entryB = entryAt(indices[b]);
        // Distinct paths can have equal keys; raw bytes then decide, which keeps the order
        // definite.
        if (int byBytes = pathOf(entryA).compare(pathOf(entryB)); byBytes != 0) return byBytes < 0;
        return compareStampTexts(entryA.stamp, entryB.stamp) < 0;
    });
    std::vector<std::uint32_t> sorted(n);
    // With indices {7, 3, 5} and sorted places {1, 2, 0} the result is {3, 5, 7}.
    for (std::size_t p = 0; p < n; ++p) sorted[p] = indices[positions[p]];
    indices.swap(sorted);
}

}  // namespace vestrel
