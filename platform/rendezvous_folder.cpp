/*
 * Picks a folder that belongs to the effective user alone: the runtime directory when it passes,
 * otherwise one under the temporary directory. The overload without parameters reads both
 * candidates from the environment and hands them to the other, which tests each with
 * privateFolderProblem. The result holds either a path or a refusal.
 */
#include "platform/rendezvous_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vestrel {

namespace {

std::string modeText(mode_t mode) {
    // The mask leaves at most four octal digits, so the text and its terminator fit; 040755
    // becomes "0755".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string systemText(int error) {
    return std::system_category().message(error);
}

}  // namespace

std::string privateFolderProblem(const std::string& path) {
    struct stat info {};
    // lstat: a link could lead anywhere, also into another user's folder.
    if (::lstat(path.c_str(), &info) != 0) return path + ": " + systemText(errno);
    if (S_ISLNK(info.st_mode)) return path + " is a symbolic link";
    if (!S_ISDIR(info.st_mode)) return path + " is not a folder";
    if (info.st_uid != ::geteuid())
        return path + " belongs to another user (user ID " + std::to_string(info.st_uid) + ")";
    // Any permission bit for group or others refuses the folder: 0700 passes, 0750 leaves 050 and
    // fails.
    if ((info.st_mode & 077) != 0)
        return path + " is open to other users (mode " + modeText(info.st_mode) + ")";
    return {};
}

RendezvousFolder rendezvousFolder(const char* runtimeDirectory,
                                  const std::string& temporaryDirectory) {
    // An unset, relative or unsuitable runtime directory is passed over without a message; only
    // the fallback can produce a refusal.
    if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/' &&
        privateFolderProblem(runtimeDirectory).empty())
        return {runtimeDirectory, {}};
    std::string folder = temporaryDirectory;
    // "/tmp" and "/tmp/" both lead to "/tmp/vestrel-1000" for user ID 1000.
    if (folder.empty() || folder.back() != '/') folder += '/';
    folder += "vestrel-" + std::to_string(::geteuid());
    // EEXIST is no failure, since an earlier run may have made the folder; the check that follows
    // decides whether what lies there is acceptable.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {{}, folder + ": " + systemText(errno)};
    std::string problem = privateFolderProblem(folder);
    if (!problem.empty()) return {{}, std::move(problem)};
    return {std::move(folder), {}};
}

RendezvousFolder rendezvousFolder() {
    std::error_code error;
    // On an error this yields an empty path, which the next line replaces.
    std::string temporary = std::filesystem::temp_directory_path(error).string();
    if (error) temporary = "/tmp";
    return rendezvousFolder(std::getenv("XDG_RUNTIME_DIR"), temporary);
}

}  // namespace vestrel
