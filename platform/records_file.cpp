#include "platform/records_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vestrel {

namespace {

std::string freshName(const std::string& folder) {
    static std::atomic<unsigned> next = 0;
    return folder + "/alert-records-" + std::to_string(::getpid()) + '-' + std::to_string(next++) +
           ".jsonl";
}

// The reason the write stopped, or nothing.
std::string writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::strerror(errno);
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::variant<RecordsFile, std::string> RecordsFile::write(const std::string& folder,
                                                          std::string_view text) {
    std::string path = freshName(folder);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return path + ": " + std::strerror(errno);
    RecordsFile file(std::move(path));
    std::string failure = writeAll(fd, text);
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    if (!failure.empty()) return file.path_ + ": " + failure;
    return file;
}

RecordsFile::RecordsFile(RecordsFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

RecordsFile::~RecordsFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace vestrel
