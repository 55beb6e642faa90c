/*
 * Makes a uniquely named file in a given folder, writes text to it through one descriptor and
 * unlinks it when the owning object ends. After create, append may be called repeatedly until
 * finish closes the descriptor; the file then stays on disk for a reader until the destructor
 * runs. Failures come back as text beginning with the path, and an empty string means success.
 */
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
    // The process ID keeps running processes apart and the atomic counter keeps threads apart:
    // process 41 gets 41-0, then 41-1.
    static std::atomic<unsigned> next = 0;
    return folder + "/alert-records-" + std::to_string(::getpid()) + '-' + std::to_string(next++) +
           ".jsonl";
}

}  // namespace

std::variant<RecordsFile, std::string> RecordsFile::create(const std::string& folder) {
    std::string path = freshName(folder);
    // O_EXCL makes an existing name an error, so a file already there is never opened or emptied.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return path + ": " + std::strerror(errno);
    return RecordsFile(std::move(path), fd);
}

RecordsFile::RecordsFile(RecordsFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {
    // A moved-from string need not be empty; left as it is, the source's destructor could unlink
    // the file that now belongs here.
    other.path_.clear();
}

RecordsFile::~RecordsFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::string RecordsFile::append(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd_, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return path_ + ": " + std::strerror(errno);
        // write may take only part: 4 of 10 bytes leaves 6 for the next round.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string RecordsFile::finish() {
    // fd_ is given up before the close, so the destructor does not close the same number again,
    // even when this close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return path_ + ": " + std::strerror(errno);
    return {};
}

}  // namespace vestrel
