/*
 * Writes a shortcut as a one-key INI text and reads its address back through IniFile, whose
 * scanner drops the CR before each LF as a blank.
 */
#include "engine/internet_shortcut.h"

#include "engine/entry_line.h"
#include "engine/error.h"
#include "engine/ini_file.h"

namespace vestrel {

std::string internetShortcutPath(const std::string& directory) {
    return pathPlusName(directory, kInternetShortcutName);
}

std::string ensureInternetShortcut(FileSystem& fs, const std::string& directory,
                                   const std::string& address, MissingFolder missingFolder) {
    const std::string path = internetShortcutPath(directory);
    const std::string content = "[InternetShortcut]\r\nURL=" + address + "\r\n";
    prepareFolder(fs, directory, missingFolder);
    // Only failed throws: a file that already exists is kept as it is, even if it holds another
    // address.
    if (fs.createNew(path, content) == CreateStatus::failed)
        throw Error("Unable to write to " + path);
    return path;
}

std::optional<std::string> readInternetShortcutAddress(FileSystem& fs, const std::string& path) {
    const IniFile shortcut(path, fs, kMaxInternetShortcutBytes);
    std::string address = shortcut.readString("InternetShortcut", "URL", "");
    // A missing file, section or key and an empty URL all arrive here as "", and give nullopt
    // alike.
    if (address.empty()) return std::nullopt;
    return address;
}

}  // namespace vestrel
