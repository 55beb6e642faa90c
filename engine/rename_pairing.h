#pragma once

#include <cstddef>

#include "engine/change_records.h"

namespace vestrel {

// Tells the renames among the records of one comparison, from `from` on.
//
// An entry that went (a Deleted record) and one that came (an Added record)
// are one entry under another name when both sides are known and their
// device, inode, type, size and modification time (to the nanosecond, so
// that a reused inode is not taken for it) are all equal: the Deleted record
// becomes "Renamed" (same slot) or "Moved" (another slot), with the new path
// and the state it has now, and the Added record goes. A Modified record whose
// entry changed identity (another inode or device at the same path) counts as
// one that went and one that came, so that two entries that swapped names are
// told as two renames: when both of its halves pair, its own line goes; when
// one does, the other is told as Deleted (its old entry) or Added (its new
// one); when none does, it stays Modified, or goes when only the identity
// changed (a share whose inode numbers are not stable). A match within one
// slot is taken first, then across slots; an entry that matches more than
// one (hard links) is left as it was. The order stays: a Renamed line stands
// where the Deleted line stood.
void pairRenames(ChangeRecords& records, std::size_t from = 0);

}  // namespace vestrel
