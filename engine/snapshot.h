#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

    // A line in the order it was added.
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
    // Adds a line; at the capacity throws Error("Unable to insert a line").
    void add(std::string_view path, std::int32_t stamp, Detail detail = {},
             EntryIdentity identity = {});
    // Adds lines [begin, end) of another snapshot, in its order of adding.
    void addFrom(const Snapshot& other, std::size_t begin, std::size_t end);

    std::size_t count() const { return entries_.size(); }
    // Line i in snapshot order: its TAB-joined text, its path, its stamp.
    std::string line(std::size_t i) const;
    std::string_view path(std::size_t i) const;
    std::int32_t stamp(std::size_t i) const;
    // Line i in snapshot order, with its detail.
    Line lineAt(std::size_t i) const { return lineOf(ordered(i)); }

    // Line k in the order of adding (no ordering, no collation).
    Line added(std::size_t k) const { return lineOf(entries_[k]); }
    // True when both hold the same lines (paths and states) added in the same order.
    bool sameAdditionsAs(const Snapshot& other) const;
    // Sorts indices of lines in the order of adding into snapshot order.
    void sortAddedIndices(std::vector<std::uint32_t>& indices) const;

    const Collation& collation() const { return *collation_; }

  private:
    struct Entry {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t length;
        std::int32_t stamp;
        std::uint64_t size;
        std::int64_t modifiedNanoseconds;
        std::uint64_t inode;
        EntryType type;
    };

    std::string_view pathOf(const Entry& entry) const {
        return {chunks_[entry.chunk].get() + entry.offset, entry.length};
    }
    Line lineOf(const Entry& entry) const {
        return {pathOf(entry),
                entry.stamp,
                {entry.size, entry.modifiedNanoseconds},
                {entry.inode, entry.type}};
    }
    const Entry& ordered(std::size_t i) const;
    char* reserveBytes(std::size_t length, Entry& entry);

    const Collation* collation_;
    std::size_t capacity_;
    // Paths live in chunks that are never moved, so views into them stay valid.
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::size_t> chunkSizes_;
    std::size_t chunk_ = 0;
    std::size_t used_ = 0;
    std::vector<Entry> entries_;
    mutable std::vector<std::uint32_t> order_;
    mutable bool ordered_ = true;
};

}  // namespace vestrel
