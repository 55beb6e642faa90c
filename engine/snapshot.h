#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/collation.h"
#include "engine/entry_identity.h"

namespace vestrel {

// What tells one state of an entry from another besides its stamp: an edit
// within the stamp's two seconds still changes one of these.
struct EntryDetail {
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;  // since the epoch
    bool operator==(const EntryDetail&) const = default;
};

// The lines of the watched directories at one moment: each line a path and a
// stamp, kept apart so that any name (a TAB or newline in it included) stays
// whole, with the entry's size and exact modification time beside them. Lines are read in snapshot
// order: ascending paths under the collation, equal paths by their raw bytes, then by the stamp's
// decimal text; the same line may stand twice. The snapshot orders itself on the first read after
// lines were added, so adding costs no collation and nothing is ever read unsorted (so even reading
// is for one thread only).
class Snapshot {
  public:
    // Far beyond any real set of five directories (about a gigabyte of paths),
    // low enough that a runaway listing ends in an error, not in swapping.
    static constexpr std::size_t kDefaultCapacity = 10'000'000;

    using Detail = EntryDetail;

    // A line in the order it was added. A NUL byte follows its path in
    // memory, so that the path's end can be handed on as a C string.
    struct Line {
        std::string_view path;
        std::int32_t stamp;
        Detail detail;
        EntryIdentity identity;
        // Same stamp, size and modification time.
        bool sameStateAs(const Line& other) const {
            return stamp == other.stamp && detail == other.detail;
        }
    };

    Snapshot();
    explicit Snapshot(std::size_t capacity);
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot();

    // Removes every line; keeps the memory for the next fill.
    void clear();
    // Adds a line; at the capacity, or for a path of 16 MiB or more, throws
    // Error("Unable to insert a line").
    void add(std::string_view path, std::int32_t stamp, Detail detail = {},
             EntryIdentity identity = {});
    // Adds lines [begin, end) of another snapshot, in its order of adding,
    // sharing their path bytes.
    void addFrom(const Snapshot& other, std::size_t begin, std::size_t end);

    // Adds a line whose path is exactly that of line k (in the order of
    // adding) of `donor`, sharing its bytes instead of copying them; they stay
    // valid for as long as this snapshot lives.
    void addSharingPath(const Snapshot& donor, std::size_t k, std::int32_t stamp, Detail detail,
                        EntryIdentity identity);
    // After filling: the paths that use less than half of a chunk shared with
    // another snapshot are copied into this one's own, so that a few lines
    // never keep a large chunk alive.
    void compactSharedPaths();

    std::size_t count() const { return count_; }
    // Line i in snapshot order: its TAB-joined text, its path, its stamp.
    std::string line(std::size_t i) const;
    std::string_view path(std::size_t i) const;
    std::int32_t stamp(std::size_t i) const;
    // Line i in snapshot order, with its detail.
    Line lineAt(std::size_t i) const { return lineOf(ordered(i)); }

    // Line k in the order of adding (no ordering, no collation).
    Line added(std::size_t k) const { return lineOf(entryAt(k)); }
    // True when both hold the same lines (paths and states) added in the same order.
    bool sameAdditionsAs(const Snapshot& other) const;
    // Sorts indices of lines in the order of adding into snapshot order.
    void sortAddedIndices(std::vector<std::uint32_t>& indices) const;

    const Collation& collation() const { return *collation_; }

  private:
    // One line in 40 bytes: its path's place in a chunk, and its state.
    struct Entry {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t length : 24;
        std::uint32_t type : 8;
        std::int32_t stamp;
        std::uint64_t size;
        std::int64_t modifiedNanoseconds;
        std::uint64_t inode;
    };
    static_assert(sizeof(Entry) == 40);
    // Path bytes that never move. A chunk may be shared by several snapshots
    // (a scan keeps the earlier snapshot's bytes of the paths that are still
    // there); only a snapshot's own chunks are ever written, and only where
    // nothing was written yet.
    struct Chunk {
        std::shared_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;  // bytes of this snapshot's paths in it
        bool own = false;
    };
    // Lines are kept in blocks: no growth by copying, no unused half.
    static constexpr std::size_t kBlockShift = 10;
    static constexpr std::size_t kBlockLines = std::size_t{1} << kBlockShift;
    static constexpr std::uint32_t kNoChunk = 0xFFFFFFFF;

    const Entry& entryAt(std::size_t k) const {
        return blocks_[k >> kBlockShift][k & (kBlockLines - 1)];
    }
    Entry& entryAt(std::size_t k) { return blocks_[k >> kBlockShift][k & (kBlockLines - 1)]; }
    std::string_view pathOf(const Entry& entry) const {
        return {chunks_[entry.chunk].bytes.get() + entry.offset, entry.length};
    }
    Line lineOf(const Entry& entry) const {
        return {pathOf(entry),
                entry.stamp,
                {entry.size, entry.modifiedNanoseconds},
                {entry.inode, static_cast<EntryType>(entry.type)}};
    }
    const Entry& ordered(std::size_t i) const;
    void checkRoom(std::size_t pathLength) const;
    Entry& append(std::int32_t stamp, const Detail& detail, const EntryIdentity& identity);
    char* reserveBytes(std::size_t length, Entry& entry);
    std::uint32_t shareChunk(const Chunk& chunk);

    const Collation* collation_;
    std::size_t capacity_;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    std::size_t count_ = 0;
    std::vector<Chunk> chunks_;
    std::vector<Chunk> spareChunks_;    // own chunks a clear() left, for the next fill
    std::uint32_t writing_ = kNoChunk;  // the own chunk new paths go to
    std::size_t written_ = 0;
    // Where another snapshot's chunk stands among ours, by its bytes.
    std::unordered_map<const char*, std::uint32_t> sharedChunks_;
    std::uint32_t lastShared_ = kNoChunk;
    mutable std::vector<std::uint32_t> order_;
    mutable bool ordered_ = true;
};

}  // namespace vestrel
