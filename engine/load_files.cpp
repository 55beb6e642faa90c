#include "engine/load_files.h"

#include "engine/entry_line.h"
#include "engine/stamp.h"

namespace vestrel {

void LoadFiles(const std::string& slotText, Snapshot& snapshot, DirectoryLister& lister) {
    if (slotText.empty()) return;
    // One buffer for every path of the directory: the prefix stays, the name changes.
    std::string path = pathPlusName(slotText, "");
    const std::size_t prefixLength = path.size();
    lister.list(slotText, [&](std::string_view name, std::time_t lastWrite) {
        path.resize(prefixLength);
        path.append(name);
        snapshot.add(path, dosStamp(lastWrite));
    });
}

}  // namespace vestrel
