/*
 * Packs change records into a compact store and rebuilds them on request. Adding copies a record's
 * texts end to end into a chunk and its states into a shared list, leaving a fixed-size entry that
 * points at both; reading follows those indexes back. Chunks are not moved or resized once made,
 * so the texts of a record read earlier stay valid while more are added.
 */
#include "engine/change_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/error.h"

namespace vestrel {

namespace {

constexpr std::size_t kChunkBytes = 1024 * 1024;

constexpr EntryType kTypes[] = {EntryType::unknown, EntryType::file, EntryType::directory,
                                EntryType::symlink, EntryType::other};

// Decides which text is the tail, both when a record is added and when it is read; if the two
// differed, a new path would come back as a reason.
bool hasNewPath(ReportLineKind kind) {
    return kind == ReportLineKind::renamed || kind == ReportLineKind::moved;
}

}  // namespace

std::string_view entryTypeWord(EntryType type) {
    switch (type) {
        case EntryType::unknown:
            return "unknown";
        case EntryType::file:
            return "file";
        case EntryType::directory:
            return "directory";
        case EntryType::symlink:
            return "symlink";
        case EntryType::other:
            return "other";
    }
    return "unknown";
}

std::optional<EntryType> entryTypeOfWord(std::string_view word) {
    for (const EntryType type : kTypes)
        if (entryTypeWord(type) == word) return type;
    return std::nullopt;
}

char* ChangeRecords::reserve(std::size_t length, Packed& packed) {
    // A record's texts do not span two chunks. After 600,000 bytes another 600,000 would pass
    // 1,048,576, so a new chunk begins and the rest of the old one stays unused; texts longer than
    // a chunk get one of exactly their size. The first record makes a chunk even when its texts
    // are empty, so that there is one to index on reading.
    if (chunks_.empty() || used_ + length > chunkSize_) {
        chunkSize_ = std::max(kChunkBytes, length);
        chunks_.push_back(std::make_unique_for_overwrite<char[]>(chunkSize_));
        used_ = 0;
    }
    packed.chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    packed.offset = static_cast<std::uint32_t>(used_);
    char* at = chunks_.back().get() + used_;
    used_ += length;
    return at;
}

ChangeRecords::Side ChangeRecords::pack(const EntryState& state) {
    // Positional, in the order of Side's fields: size, inode and device share a type, so swapping
    // them would still compile.
    return {state.size,  state.modifiedNanoseconds, state.identity.inode, state.device,
            state.stamp, state.identity.type};
}

EntryState ChangeRecords::unpack(const Side& side) {
    return {side.stamp, side.size, side.modifiedNanoseconds, {side.inode, side.type}, side.device};
}

void ChangeRecords::add(const ChangeRecord& record) {
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    const std::string_view tail = hasNewPath(record.kind) ? record.newPath : record.reason;
    // Subtracting avoids a sum that could overflow, and throwing here leaves the store unchanged.
    if (record.path.size() > kMost || tail.size() > kMost - record.path.size())
        throw Error("Unable to insert a line");
    Packed packed{};
    packed.pathLength = static_cast<std::uint32_t>(record.path.size());
    packed.tailLength = static_cast<std::uint32_t>(tail.size());
    char* text = reserve(record.path.size() + tail.size(), packed);
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!record.path.empty()) std::memcpy(text, record.path.data(), record.path.size());
    if (!tail.empty()) std::memcpy(text + record.path.size(), tail.data(), tail.size());
    packed.slot = static_cast<std::uint8_t>(record.slot);
    packed.kind = static_cast<std::uint8_t>(record.kind);
    packed.firstSide = static_cast<std::uint32_t>(sides_.size());
    if (record.before) packed.sides |= kBefore, sides_.push_back(pack(*record.before));
    if (record.after) packed.sides |= kAfter, sides_.push_back(pack(*record.after));
    records_.push_back(packed);
}

void ChangeRecords::reserve(std::size_t moreRecords, std::size_t moreSides) {
    records_.reserve(records_.size() + moreRecords);
    sides_.reserve(sides_.size() + moreSides);
}

void ChangeRecords::addAll(const ChangeRecords& other) {
    for (std::size_t i = 0; i < other.count(); ++i) add(other.at(i));
}

ChangeRecord ChangeRecords::at(std::size_t index) const {
    const Packed& packed = records_[index];
    const char* text = chunks_[packed.chunk].get() + packed.offset;
    ChangeRecord record;
    record.slot = packed.slot;
    record.kind = static_cast<ReportLineKind>(packed.kind);
    record.path = {text, packed.pathLength};
    const std::string_view tail{text + packed.pathLength, packed.tailLength};
    (hasNewPath(record.kind) ? record.newPath : record.reason) = tail;
    // With only an after state, side still stands at firstSide; with both, reading the before
    // state moves it on by one.
    std::size_t side = packed.firstSide;
    if (packed.sides & kBefore) record.before = unpack(sides_[side++]);
    if (packed.sides & kAfter) record.after = unpack(sides_[side]);
    return record;
}

}  // namespace vestrel
