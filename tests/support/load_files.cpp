#include "tests/support/load_files.h"

#include "engine/directory_scan.h"
#include "engine/error.h"

namespace vestrel {

ListStatus LoadFiles(const std::string& slotText, Snapshot& snapshot, DirectoryLister& lister) {
    const auto scan = DirectoryScan::runHere(lister, slotText);
    snapshot.addFrom(scan->lines(), 0, scan->lines().count());
    if (!scan->error().empty()) throw Error(scan->error());
    return scan->status();
}

}  // namespace vestrel
