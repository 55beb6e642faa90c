/*
 * Writes a file whole, by atomic replacement where its folder is writable and in place otherwise,
 * and creates missing folders on request.
 */
#include "engine/file_system.h"

namespace vestrel {

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string parentDirectory(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeWholeFile(FileSystem& fs, const std::string& path, std::string_view content) {
    // Links are resolved first so that the replacement lands on the file itself and the link
    // survives.
    const std::string target = fs.resolveLinks(path);
    const FileKind kind = fs.kind(target);
    if (kind == FileKind::other || kind == FileKind::directory) return false;
    const bool exists = kind == FileKind::regular;
    // A rename succeeds over a read-only file, so its own permission decides first.
    if (exists && !fs.canWrite(target)) return false;
    if (fs.canWrite(parentDirectory(target))) return fs.replaceAtomically(target, content);
    // Only an existing file can be rewritten in place; a new one needs a writable folder.
    return exists && fs.rewriteInPlace(target, content);
}

void prepareFolder(FileSystem& fs, const std::string& folder, MissingFolder missingFolder) {
    if (missingFolder == MissingFolder::create && fs.kind(folder) == FileKind::missing)
        fs.makeDirectories(folder);
}

}  // namespace vestrel
