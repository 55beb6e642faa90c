#pragma once

#include <string>

#include "engine/directory_lister.h"
#include "engine/snapshot.h"

namespace vestrel {

// Adds one line per entry of the directory that a watched directory slot
// names (its text as typed: relative, blank or with a trailing "/"), in the
// order of listing, scanning in the calling thread. Never clears the
// snapshot; an empty text lists nothing; a directory that cannot be listed
// adds nothing. Answers how the listing went: a listing that fails midway
// keeps the lines it gave. A snapshot that refuses a line throws
// Error("Unable to insert a line") and keeps the lines added before it.
ListStatus LoadFiles(const std::string& slotText, Snapshot& snapshot, DirectoryLister& lister);

}  // namespace vestrel
