/*
 * Stores each outbox entry as a file in one folder, which create makes when it is missing; until
 * then names returns an empty list and read returns nothing. create answers with an empty string
 * on success and the reason otherwise, while remove and setAside report nothing. names also lists
 * partial and set-aside files, so telling them apart is left to the caller.
 */
#include "platform/posix_outbox_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/entry_line.h"

namespace vestrel {

namespace {

// Makes the folder and its missing parents, each new one 0700.
bool makeFolder(const std::string& folder) {
    // The search starts at 1 to pass the leading slash: "/a/b" makes "/a", then "/a/b" once no
    // slash is left.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        // write may take only part: if 4 of 10 bytes go out, the next pass sends the other 6.
        const ssize_t done = ::write(fd, content.data(), content.size());
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        content.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace

PosixOutboxFiles::PosixOutboxFiles(std::string folder) : folder_(std::move(folder)) {}

std::string PosixOutboxFiles::pathOf(const std::string& name) const {
    return pathPlusName(folder_, name);
}

std::vector<std::string> PosixOutboxFiles::names() {
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return found;
    // Some file systems do not fill in d_type, so entries of unknown type are let through and may
    // be something other than a regular file.
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
            found.emplace_back(entry->d_name);
    ::closedir(dir);
    return found;
}

std::optional<std::string> PosixOutboxFiles::read(const std::string& name) {
    // O_NOFOLLOW refuses a symbolic link as the last component, and O_NONBLOCK keeps a FIFO in the
    // file's place from blocking the open.
    const int fd = ::open(pathOf(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // What was read so far is dropped, so a cut-off text is not taken for the whole entry.
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Written under a temporary name and renamed into place, so that a file of
// the outbox's own name is always whole.
std::string PosixOutboxFiles::create(const std::string& name, std::string_view content) {
    if (!makeFolder(folder_)) return "cannot make " + folder_ + ": " + std::strerror(errno);
    const std::string path = pathOf(name);
    const std::string partial = pathOf("." + name + ".partial");
    const int fd =
        ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot write " + partial + ": " + std::strerror(errno);
    // Synced before the rename, or a crash could leave the final name on a file whose content
    // never reached the disk.
    const bool written = writeAll(fd, content) && ::fsync(fd) == 0;
    const int error = errno;
    // close stands first in the test so that it also runs after a failed write; the write's errno
    // was saved above because close may change it.
    if (::close(fd) != 0 || !written) {
        ::unlink(partial.c_str());
        return "cannot write " + partial + ": " + std::strerror(written ? errno : error);
    }
    if (::rename(partial.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(partial.c_str());
        return "cannot write " + path + ": " + std::strerror(renameError);
    }
    return {};
}

void PosixOutboxFiles::remove(const std::string& name) {
    ::unlink(pathOf(name).c_str());
}

// An entry "a" becomes "a.damaged", replacing one set aside earlier under that name.
void PosixOutboxFiles::setAside(const std::string& name) {
    ::rename(pathOf(name).c_str(), pathOf(name + ".damaged").c_str());
}

}  // namespace vestrel
