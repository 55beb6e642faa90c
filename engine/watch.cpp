#include "engine/watch.h"

namespace vestrel {

int Watch::folderCount() const {
    return static_cast<int>(namedFolders().size());
}

std::vector<std::string> Watch::namedFolders() const {
    std::vector<std::string> named;
    for (const std::string& folder : folders)
        if (!isBlank(folder)) named.push_back(folder);
    return named;
}

}  // namespace vestrel
