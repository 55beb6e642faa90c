/*
 * Tells from the mount table's text whether a directory lies on a network or FUSE file system.
 * liesOnRemoteMount makes the path absolute, reads the table afresh and passes both to
 * mountTypeOf, whose answer isRemoteMountType judges by name. A table that cannot be read counts
 * as empty text, so the type is "" and the answer false.
 */
#include "platform/mount_table.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vestrel {

namespace {

bool isOctalDigit(char c) {
    return c >= '0' && c <= '7';
}

// mountinfo writes a space, tab, newline and backslash in a path as \ooo.
std::string unescaped(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && isOctalDigit(text[i + 1]) &&
            isOctalDigit(text[i + 2]) && isOctalDigit(text[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            plain += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                       (text[i + 3] - '0'));
            i += 3;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

bool contains(const std::string& mountPoint, const std::string& path) {
    if (mountPoint == "/") return true;
    // The character after the prefix must end a path component: "/mnt/a" holds "/mnt/a/b" but not
    // "/mnt/ab".
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;) result.push_back(word);
    return result;
}

}  // namespace

// A line: id parent major:minor root mount-point options [optional...] - type source ...
std::string mountTypeOf(const std::string& absolutePath, std::string_view mountinfo) {
    const std::string path = std::filesystem::path(absolutePath).lexically_normal().string();
    std::size_t longest = 0;
    std::string type;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = words(line);
        if (fields.size() < 5) continue;
        // Six fixed fields come first (0 to 5), so the "-" can stand at 6 at the earliest, later
        // when there are optional fields.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        if (separator + 1 >= fields.size()) continue;
        // Unescaped only after the split, since a decoded space would break the mount point into
        // two words.
        const std::string mountPoint = unescaped(fields[4]);
        // A later mount on the same point hides the earlier one.
        if (contains(mountPoint, path) && mountPoint.size() >= longest) {
            longest = mountPoint.size();
            type = fields[separator + 1];
        }
    }
    return type;
}

bool isRemoteMountType(std::string_view type) {
    for (std::string_view remote :
         {"nfs", "nfs4", "smbfs", "smb3", "cifs", "coda", "afs", "9p", "ceph", "fuse", "fuseblk"})
        if (type == remote) return true;
    // rfind from position 0 is a prefix test; the dot keeps "fusectl" out.
    return type.rfind("fuse.", 0) == 0;  // fuse.sshfs, fuse.gvfsd-fuse, ...
}

bool liesOnRemoteMount(const std::string& directory) {
    std::string path = directory;
    if (path.empty() || path[0] != '/') {
        std::error_code error;
        const auto current = std::filesystem::current_path(error);
        if (error) return false;
        path = (current / directory).string();
    }
    std::ifstream table("/proc/self/mountinfo");
    std::stringstream text;
    text << table.rdbuf();
    return isRemoteMountType(mountTypeOf(path, text.str()));
}

}  // namespace vestrel
