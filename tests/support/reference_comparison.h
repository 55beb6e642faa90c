#pragma once

#include <string_view>

#include "engine/snapshot.h"

// The comparison as first written, one binary search per line over the
// collated snapshot: the reference the fast comparison is checked against.
namespace vestrel {

// The index of a line whose path equals `key` under the snapshot's collation,
// or -1. When lines that differ only in letter case compare equal, the first
// line with exactly the key's path wins; failing that, the first equal one.
int binSearch(std::string_view key, const Snapshot& snapshot);

// How a line stands against the other snapshot. Its state is its stamp, size
// and exact modification time: an edit that keeps the two-second stamp is
// still a modification.
enum EntryMatch : int {
    kAbsent = 0,     // no line with exactly this path
    kModified = 1,   // lines with exactly this path, none in this state
    kUnchanged = 2,  // a line with exactly this path in this state
};
int compareEntry(const Snapshot::Line& line, const Snapshot& other);

}  // namespace vestrel
