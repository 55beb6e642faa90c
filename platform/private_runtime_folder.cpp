#include "platform/private_runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/error.h"

namespace vestrel {

namespace {

constexpr const char* kFolderName = "vestrel";

// Whether the path is a real folder (no link) of this user that no one else
// may write to.
bool ownedAndClosedToOthers(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// $XDG_RUNTIME_DIR/vestrel, made or taken over, or empty when that place is
// missing, relative, or not safely this user's.
std::string runtimeSubfolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/' || !ownedAndClosedToOthers(runtime)) return {};
    const std::string folder = std::string(runtime) + "/" + kFolderName;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // One left by an earlier run counts only when it is still ours alone.
    if (!ownedAndClosedToOthers(folder) || ::chmod(folder.c_str(), 0700) != 0) return {};
    return folder;
}

}  // namespace

PrivateRuntimeFolder::~PrivateRuntimeFolder() {
    if (!madeWithMkdtemp_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

const std::string& PrivateRuntimeFolder::path() {
    // A watch lasts for days, long enough for a cleaner of /tmp to take the
    // folder away: then there is a new one.
    if (!path_.empty() && ownedAndClosedToOthers(path_)) return path_;
    madeWithMkdtemp_ = false;
    path_ = runtimeSubfolder();
    if (!path_.empty()) return path_;

    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) {
        throw Error("cannot make a private folder for " + purpose_ + ": " + error.message());
    }
    std::string pattern = (temporary / "vestrel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int reason = errno;
        throw Error("cannot make a private folder for " + purpose_ + ": " +
                    std::system_category().message(reason));
    }
    madeWithMkdtemp_ = true;
    return path_ = pattern;
}

}  // namespace vestrel
