/*
 * Picks the settings folder by asking the file system what is writable now, without making
 * anything itself. The executable's folder is tried first for a portable copy; otherwise the path
 * is built from the two environment values. Only that per-user result carries
 * MissingFolder::create.
 */
#include "engine/settings_location.h"

#include "engine/entry_line.h"
#include "engine/settings.h"

namespace vestrel {

namespace {

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool settingsCanLiveIn(FileSystem& fs, const std::string& directory) {
    if (directory.empty()) return false;
    const std::string file = settingsFilePath(directory);
    const bool writableFile = fs.kind(file) == FileKind::regular && fs.canWrite(file);
    return writableFile || fs.canWrite(directory);
}

// The per-user configuration folder; empty when the environment names none.
std::string configHome(const std::string& xdgConfigHome, const std::string& home) {
    // A relative value is skipped, not resolved: "conf" with home "/home/u" leads to ".config"
    // under "/home/u".
    if (isAbsolute(xdgConfigHome)) return xdgConfigHome;
    if (isAbsolute(home)) return pathPlusName(home, ".config");
    return {};
}

}  // namespace

SettingsLocation settingsLocation(FileSystem& fs, const std::string& executableDirectory,
                                  const std::string& xdgConfigHome, const std::string& home,
                                  Copy copy) {
    const bool portable = copy == Copy::portable;
    if (portable && settingsCanLiveIn(fs, executableDirectory)) return {executableDirectory};
    const std::string config = configHome(xdgConfigHome, home);
    // An empty directory is returned here only for an installed copy or an unknown executable
    // folder.
    if (config.empty()) return {portable ? executableDirectory : std::string()};
    return {pathPlusName(config, kSettingsFolderName), MissingFolder::create};
}

}  // namespace vestrel
