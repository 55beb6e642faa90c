#include "platform/program_settings.h"

#include <cstdlib>

#include "engine/settings.h"
#include "platform/executable_directory.h"
#include "platform/posix_file_system.h"

namespace vestrel {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

SettingsLocation programSettingsLocation(FileSystem& fs) {
    return settingsLocation(fs, executableDirectory(), environment("XDG_CONFIG_HOME"),
                            environment("HOME"));
}

std::string programSettingsFilePath() {
    PosixFileSystem fs;
    return settingsFilePath(programSettingsLocation(fs).directory);
}

}  // namespace vestrel
