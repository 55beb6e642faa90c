#include "platform/program_settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "engine/entry_line.h"
#include "engine/settings.h"
#include "platform/executable_directory.h"
#include "platform/posix_file_system.h"

namespace vestrel {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// HOME, or when it names no absolute path (a service, `env -i`), the user's
// home in the user database, so that an installed copy still finds a place.
std::string homeDirectory() {
    const std::string home = environment("HOME");
    if (home.starts_with('/')) return home;
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_dir ? user->pw_dir : home;
}

}  // namespace

Copy programCopy(FileSystem& fs) {
    const std::string directory = executableDirectory();
    if (directory.empty()) return Copy::portable;
    const std::string marker = pathPlusName(directory, VESTREL_INSTALLED_MARKER);
    return fs.kind(marker) == FileKind::regular ? Copy::installed : Copy::portable;
}

SettingsLocation programSettingsLocation(FileSystem& fs) {
    return settingsLocation(fs, executableDirectory(), environment("XDG_CONFIG_HOME"),
                            homeDirectory(), programCopy(fs));
}

std::string programSettingsFilePath() {
    PosixFileSystem fs;
    return settingsFilePath(programSettingsLocation(fs).directory);
}

}  // namespace vestrel
