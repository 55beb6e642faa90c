#pragma once

#include <optional>
#include <string>

#include "engine/file_system.h"

namespace vestrel {

// File name of the maker's internet shortcut, kept beside the settings file.
inline constexpr const char* kInternetShortcutName = "BRENLOW.URL";
// Only this much of a shortcut is read: a real one holds two short lines.
inline constexpr std::size_t kMaxInternetShortcutBytes = 64 * 1024;

// The shortcut's path inside `directory` (which may or may not end in '/').
std::string internetShortcutPath(const std::string& directory);

// Makes sure the shortcut exists in `directory`: when no file of that name is
// there, writes "[InternetShortcut]" and "URL=" + `address`, each line ended
// by CR LF; a file that exists is left as it is, whatever it holds. A missing
// directory is made first only when missingFolder says so. Returns the
// shortcut's path. Throws Error ("Unable to write to <path>") when the file
// cannot be created, written or closed, leaving no partial file behind.
std::string ensureInternetShortcut(FileSystem& fs, const std::string& directory,
                                   const std::string& address,
                                   MissingFolder missingFolder = MissingFolder::fail);

// The address in the shortcut at `path`: the URL key of its [InternetShortcut]
// section (names matched without regard to case, blanks around the value
// dropped), read from the first 64 KiB of a regular file only. Empty when the
// file cannot be read or holds no address.
std::optional<std::string> readInternetShortcutAddress(FileSystem& fs, const std::string& path);

}  // namespace vestrel
