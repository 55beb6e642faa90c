/*
 * Runs an inotifywait child process and records the time at which each created file's name arrives
 * on its output. The constructor blocks until the child reports on stderr that its watch stands,
 * then hands stdout to a reader thread. That thread fills a map under the mutex, and lookups wait
 * on the condition variable for a name to appear. Shutdown runs the other way: the child must end
 * first, because only the end of its output releases the reader.
 */
#include "bench/inotifywait_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <vector>

extern char** environ;

namespace vestrel::bench {

namespace {

// Reads fd until a line holding `wanted` has come or the stream ends.
bool awaitLine(int fd, const std::string& wanted) {
    // The text is kept across reads, so a phrase split between two of them is still found.
    std::string text;
    std::array<char, 512> buffer{};
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got <= 0) return false;
        text.append(buffer.data(), static_cast<std::size_t>(got));
        if (text.find(wanted) != std::string::npos) return true;
    }
}

}  // namespace

InotifywaitPeer::InotifywaitPeer(WorkPort& port, const std::string& directory) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    // Close-on-exec drops the child's copies of the pipe ends; only the duplicates made onto
    // stdout and stderr survive the exec.
    if (pipe2(out.data(), O_CLOEXEC) != 0) return;
    if (pipe2(err.data(), O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> arguments = {"inotifywait", "-m", "-e",     "create",
                                          "--format",    "%f", directory};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "inotifywait", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends, or its reads would never see the stream end after
    // the child exits.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    ok_ = pid_ > 0 && awaitLine(err[0], "Watches established");
    close(err[0]);
    if (!ok_) return;
    if (!port.startThread(reader_.counted([this] { readLines(); })).empty()) {
        reader_.refused();
        ok_ = false;
    }
}

InotifywaitPeer::~InotifywaitPeer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // Must come before the close, since the reader still uses the descriptor until its read
    // returns.
    reader_.waitAll();  // the pipe has ended with the process
    if (out_ >= 0) close(out_);
}

std::optional<InotifywaitPeer::Clock::time_point> InotifywaitPeer::printedAt(
    const std::string& name) {
    std::unique_lock lock(mutex_);
    if (!printed_.wait_for(lock, std::chrono::seconds(5), [&] { return lines_.count(name); }))
        return std::nullopt;
    return lines_[name];
}

void InotifywaitPeer::readLines() {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t got = read(out_, buffer.data(), buffer.size());
        if (got <= 0) return;
        // Taken before the lock, so waiting for the mutex does not count as printing time. Lines
        // that arrive in one read share it.
        const Clock::time_point now = Clock::now();
        text.append(buffer.data(), static_cast<std::size_t>(got));
        std::lock_guard lock(mutex_);
        for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
            // A repeated name keeps its first time. From "a.txt\nb.t", "a.txt" is recorded and
            // "b.t" stays for the next read.
            lines_.emplace(text.substr(0, end), now);
            text.erase(0, end + 1);
        }
        printed_.notify_all();
    }
}

}  // namespace vestrel::bench
