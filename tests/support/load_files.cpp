/*
 * Turns one directory scan into lines appended to the caller's snapshot.
 */
#include "tests/support/load_files.h"

#include "engine/directory_scan.h"
#include "engine/error.h"
#include "platform/thread_work_port.h"

namespace vestrel {

ListStatus LoadFiles(const std::string& slotText, Snapshot& snapshot, DirectoryLister& lister) {
    ThreadWorkPort port;
    const auto scan = DirectoryScan::runHere(port, lister, slotText);
    snapshot.addFrom(scan->lines(), 0, scan->lines().count());
    // Thrown only after addFrom, so the lines gathered before the error are kept.
    if (!scan->error().empty()) throw Error(scan->error());
    return scan->status();
}

}  // namespace vestrel
