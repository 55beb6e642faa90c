/*
 * Gives file tests scratch directories, raw byte access, a disk whose operations can be made to
 * fail, and a way to run code under real permission checks. FaultyFileSystem looks at its public
 * fields first and otherwise hands the call to the PosixFileSystem it owns, so what succeeds lands
 * on the real disk. runUnprivileged may fork, and then only the action's text comes back, through
 * a pipe. Under root, a test first hands its paths over with giveToNobody, or the child may be
 * refused them.
 */
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "platform/posix_file_system.h"

namespace vestrel::testing {

// A fresh directory under the test temporary directory, removed afterwards.
class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vestrel-XXXXXX").string();
        // mkdtemp replaces the six X's in place and makes the directory with mode 0700, so under
        // root the unprivileged user cannot enter it until it is given away.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory() {
        // Passing an error_code keeps a failed removal from throwing out of the destructor, which
        // would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A file that cannot be opened reads as empty, just like a file without content.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The real disk, with single operations made to fail and reads counted.
class FaultyFileSystem : public FileSystem {
  public:
    bool readFails = false;
    bool fileReadOnly = false;       // every existing file refuses writing
    bool directoryReadOnly = false;  // no directory takes a new file
    int replacesBeforeFailure = -1;  // then the disk is full; -1: never
    std::size_t bytesRead = 0;
    int replaces = 0;
    int inPlaceRewrites = 0;
    std::vector<std::string> foldersMade;  // makeDirectories requests

    ReadStatus readFile(const std::string& path,
                        const std::function<bool(std::string_view)>& consume) override {
        if (readFails) return ReadStatus::failed;
        return real_.readFile(path, [&](std::string_view chunk) {
            // Counted before consume runs, so a chunk it answers false to is included.
            bytesRead += chunk.size();
            return consume(chunk);
        });
    }
    std::string resolveLinks(const std::string& path) override { return real_.resolveLinks(path); }
    FileKind kind(const std::string& path) override { return real_.kind(path); }
    bool canWrite(const std::string& path) override {
        // A path that does not exist is no directory, so fileReadOnly decides for it.
        const bool directory = std::filesystem::is_directory(path);
        if (directory ? directoryReadOnly : fileReadOnly) return false;
        return real_.canWrite(path);
    }
    std::uint64_t fileSize(const std::string& path) override { return real_.fileSize(path); }
    bool replaceAtomically(const std::string& path, std::string_view content) override {
        // With replacesBeforeFailure at 2, two calls raise replaces to 2 and the third is refused;
        // a refusal leaves the count alone, so later calls fail too. The count starts at 0 and
        // never meets -1.
        if (replacesBeforeFailure == replaces) return false;
        ++replaces;
        return real_.replaceAtomically(path, content);
    }
    void removeLeftovers(const std::string& path) override { real_.removeLeftovers(path); }
    bool rewriteInPlace(const std::string& path, std::string_view content) override {
        ++inPlaceRewrites;
        return real_.rewriteInPlace(path, content);
    }
    CreateStatus createNew(const std::string& path, std::string_view content) override {
        return real_.createNew(path, content);
    }
    bool makeDirectories(const std::string& path) override {
        foldersMade.push_back(path);
        return real_.makeDirectories(path);
    }

  private:
    PosixFileSystem real_;
};

// Runs the action in a child process as the unprivileged user "nobody"
// (directly when this process is no root already), so that file permissions
// apply. Answers the action's text, or "<skip>..." when that cannot be done.
inline std::string runUnprivileged(const std::function<std::string()>& action) {
    // Run directly, the action can change the caller's variables; in the forked child such changes
    // are lost.
    if (::geteuid() != 0) return action();
    int channel[2];
    if (::pipe(channel) != 0) return "<skip> no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "<skip> no fork";
    if (child == 0) {
        ::close(channel[0]);
        constexpr uid_t kNobody = 65534;
        // The order matters: setgroups and setgid need the privilege that setuid gives up. The
        // first failure skips the action, so it never runs with root's rights.
        std::string answer =
            ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0
                ? action()
                : "<skip> cannot become nobody";
        [[maybe_unused]] auto ignored = ::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[4096];
    // Reads to the end before waiting for the child: an answer larger than the pipe holds would
    // block its write while the parent waited. The end arrives only because the parent has closed
    // its own write end.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

// Gives a path to the unprivileged user used by runUnprivileged.
inline void giveToNobody(const std::string& path) {
    if (::geteuid() == 0) {
        [[maybe_unused]] const int ignored = ::chown(path.c_str(), 65534, 65534);
    }
}

}  // namespace vestrel::testing
