/*
 * Builds a Watch from the settings and picks out its non-blank folders.
 */
#include "engine/watch.h"

namespace vestrel {

Watch Watch::of(const Settings& settings) {
    Watch watch;
    watch.folders = settings.folders;
    watch.soundFile = settings.soundFile;
    // Shared and const, so copies of the watch use one set of patterns.
    watch.ignore = std::make_shared<const NamePatterns>(settings.ignore);
    watch.intervalSeconds = intervalFromText(settings.interval);
    checkIntervalRange(watch.intervalSeconds);
    return watch;
}

int Watch::folderCount() const {
    // Counts the list itself, so the two cannot disagree on blank folders.
    return static_cast<int>(namedFolders().size());
}

std::vector<std::string> Watch::namedFolders() const {
    std::vector<std::string> named;
    for (const std::string& folder : folders)
        if (!isBlank(folder)) named.push_back(folder);
    return named;
}

}  // namespace vestrel
