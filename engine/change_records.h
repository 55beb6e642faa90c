#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/entry_identity.h"
#include "engine/report_line_kind.h"

namespace vestrel {

// What a scan knew of an entry on one side of a change.
struct EntryState {
    std::int32_t stamp = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;  // since the epoch
    EntryIdentity identity;
    std::uint64_t device = 0;  // the folder's; 0 where the scan has none
    bool operator==(const EntryState&) const = default;
};

// "unknown", "file", "directory", "symlink", "other": the type's word in
// JSON records; nothing for another word.
std::string_view entryTypeWord(EntryType type);
std::optional<EntryType> entryTypeOfWord(std::string_view word);

// One change as the comparison found it. The texts are views into the store
// that holds the record (or into whatever the record was made from).
struct ChangeRecord {
    int slot = 0;  // 0 to kSlotCount - 1
    ReportLineKind kind = ReportLineKind::added;
    // The entry's path as found (a rename's old one); the folder when unreachable.
    std::string_view path;
    std::string_view reason;  // why the folder is unreachable; empty otherwise
    // What the earlier scan knew (deleted, modified, renamed, moved) and what
    // the later one knows (added, modified, renamed, moved).
    std::optional<EntryState> before;
    std::optional<EntryState> after;
    std::string_view newPath = {};  // renamed, moved: the entry's path now; empty otherwise
    bool operator==(const ChangeRecord&) const = default;
};

// The records of one report, packed: the texts in an arena, the fixed fields
// in vectors, so that a report of a million changes costs little more than
// its names, and is handed on whole (as shared_ptr<const ChangeRecords>)
// rather than copied.
class ChangeRecords {
  public:
    ChangeRecords() = default;
    ChangeRecords(const ChangeRecords&) = delete;
    ChangeRecords& operator=(const ChangeRecords&) = delete;
    ChangeRecords(ChangeRecords&&) = default;
    ChangeRecords& operator=(ChangeRecords&&) = default;

    // Copies the record's texts; throws Error("Unable to insert a line") for
    // a text beyond 4 GiB.
    void add(const ChangeRecord& record);
    // Room for this many more records and sides, so that a large report is
    // held without the slack and the copies of growing.
    void reserve(std::size_t moreRecords, std::size_t moreSides);
    // Every record of the other store, after those here.
    void addAll(const ChangeRecords& other);

    std::size_t count() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    ChangeRecord at(std::size_t index) const;

  private:
    struct Packed {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t pathLength;
        // The reason, or a rename's new path (the kind tells which), follows
        // the path in the arena.
        std::uint32_t tailLength;
        std::uint32_t firstSide;  // index into sides_ of the first side it has
        std::uint8_t slot;
        std::uint8_t kind;   // a ReportLineKind
        std::uint8_t sides;  // kBefore | kAfter
    };
    struct Side {
        std::uint64_t size;
        std::int64_t modifiedNanoseconds;
        std::uint64_t inode;
        std::uint64_t device;
        std::int32_t stamp;
        EntryType type;
    };

  public:
    // The bytes each record takes besides its texts: the fixed part, and one
    // side for an added or deleted entry, two for a modified one.
    static constexpr std::size_t kFixedBytes = sizeof(Packed);
    static constexpr std::size_t kSideBytes = sizeof(Side);

  private:
    static constexpr std::uint8_t kBefore = 1;
    static constexpr std::uint8_t kAfter = 2;

    char* reserve(std::size_t length, Packed& packed);
    static Side pack(const EntryState& state);
    static EntryState unpack(const Side& side);

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkSize_ = 0;
    std::size_t used_ = 0;
    std::vector<Packed> records_;
    std::vector<Side> sides_;
};

}  // namespace vestrel
