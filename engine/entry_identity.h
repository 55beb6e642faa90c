#pragma once

#include <cstdint>

namespace vestrel {

enum class EntryType : std::uint8_t { unknown, file, directory, symlink, other };

// Which file an entry is, apart from its name: a rename keeps it, a copy does
// not. The device is the folder's, the same for every entry of a slot.
struct EntryIdentity {
    std::uint64_t inode = 0;  // 0 where the scan has none
    EntryType type = EntryType::unknown;
    bool operator==(const EntryIdentity&) const = default;
};

}  // namespace vestrel
