#include "platform/transcoded_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/error.h"
#include "platform/wav_transcoder.h"

namespace vestrel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPartialPrefix = ".partial-";
constexpr std::size_t kCopyHashDigits = 16;
// A partial copy nobody has written to for this long was left by a run that
// ended mid-way; one being written grows all the time.
constexpr auto kAbandonedAfter = std::chrono::minutes(1);

[[noreturn]] void cannotWrite(int error) {
    throw Error("cannot write the converted copy: " + std::system_category().message(error));
}

// The hash of path, size and modification time, as 16 hex digits, and ".wav".
std::string copyName(const std::string& path, const struct stat& status) {
    const std::string key = path + '\0' + std::to_string(status.st_size) + '\0' +
                            std::to_string(status.st_mtim.tv_sec) + '.' +
                            std::to_string(status.st_mtim.tv_nsec);
    char name[kCopyHashDigits + 8];
    std::snprintf(name, sizeof name, "%016" PRIx64 ".wav",
                  static_cast<std::uint64_t>(std::hash<std::string>{}(key)));
    return name;
}

bool isCopyName(const std::string& name) {
    return name.size() == kCopyHashDigits + 4 && name.ends_with(".wav") &&
           std::all_of(name.begin(), name.begin() + kCopyHashDigits,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// A new file only we can read, removed again unless it is kept.
class PartialCopy {
  public:
    explicit PartialCopy(const std::string& folder)
        : path_(folder + "/" + kPartialPrefix + "XXXXXX"),
          fd_(::mkostemp(path_.data(), O_CLOEXEC)) {
        if (fd_ < 0) cannotWrite(errno);
    }
    PartialCopy(const PartialCopy&) = delete;
    PartialCopy& operator=(const PartialCopy&) = delete;
    ~PartialCopy() {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    // Closes the file and gives it its final name.
    void keepAs(const std::string& path) {
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 || ::rename(path_.c_str(), path.c_str()) != 0) cannotWrite(errno);
        kept_ = true;
    }

  private:
    std::string path_;
    int fd_;
    bool kept_ = false;
};

// Keeps the current copy and the most recently used others, up to
// kKeptCopies in all, and removes abandoned partial copies.
void prune(const std::string& folder, const std::string& current) {
    std::vector<std::pair<fs::file_time_type, fs::path>> others;
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code unreadable;
        const fs::file_time_type modified = it->last_write_time(unreadable);
        if (unreadable) continue;
        if (isCopyName(name) && it->path() != current) {
            others.emplace_back(modified, it->path());
        } else if (name.starts_with(kPartialPrefix) && now - modified > kAbandonedAfter) {
            fs::remove(it->path(), unreadable);
        }
    }
    if (others.size() < kKeptCopies) return;
    std::sort(others.begin(), others.end(), std::greater<>());
    for (auto old = others.begin() + (kKeptCopies - 1); old != others.end(); ++old) {
        fs::remove(old->second, error);
    }
}

}  // namespace

TranscodedCopies::TranscodedCopies(std::function<std::string()> folder)
    : folder_(std::move(folder)) {}

std::string TranscodedCopies::copyOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        const int error = errno;
        throw Error("cannot read: " + std::system_category().message(error));
    }
    const std::string folder = folder_();
    const std::string copy = folder + "/" + copyName(path, status);
    // Touching it marks the copy as recently used, and tells that it exists.
    if (::utimensat(AT_FDCWD, copy.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0) return copy;

    PartialCopy partial(folder);
    transcodeTo16BitWav(path, partial.fd());
    partial.keepAs(copy);
    prune(folder, copy);
    return copy;
}

}  // namespace vestrel
