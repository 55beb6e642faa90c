#include "tests/support/slow_mount.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace vestrel::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr const char* fuseType = "fuse.vestrel_slowfs";

// Mount points in mountinfo escape space, tab, newline and backslash.
std::string unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// "major:minor" of our FUSE mount at mountPoint, or "".  Read from the
// kernel's table rather than by a stat, which would hang on a held mount.
std::string mountDevice(const std::string& mountPoint) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    std::string device;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, point;
        fields >> id >> parent >> majorMinor >> root >> point;
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos || unescape(point) != mountPoint) continue;
        std::istringstream rest(line.substr(separator + 3));
        std::string type;
        rest >> type;
        if (type == fuseType) device = majorMinor;  // the last one is on top
    }
    return device;
}

bool findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(std::string(path ? path : "") + ":/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Runs a helper with no input or output; kills it should it take too long.
void runTool(std::vector<std::string> argv, milliseconds timeout) {
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return;
    const auto end = Clock::now() + timeout;
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

}  // namespace

std::string SlowMount::defaultDaemonPath() {
    const char* fromEnvironment = std::getenv("VESTREL_SLOWFS");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
    return VESTREL_SLOWFS_PATH;
}

SlowMount::SlowMount(const std::string& backingDir, const std::string& mountPoint,
                     const std::vector<std::string>& rules, const std::string& daemonPath) {
    namespace fs = std::filesystem;
    if (::access(daemonPath.c_str(), X_OK) != 0) {
        skipReason_ = "vestrel_slowfs not found at '" + daemonPath + "'";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        // Debian's udev gives it mode 0666; a container may leave it root's.
        skipReason_ = std::string("FUSE is not available to this user: /dev/fuse: ") +
                      std::strerror(errno) + " (Debian gives it mode 0666)";
        return;
    }
    if (!findProgram("fusermount3")) {
        skipReason_ = "fusermount3 is missing (Debian package fuse3)";
        return;
    }
    std::error_code error;
    fs::create_directories(mountPoint, error);
    const fs::path mountPath = fs::canonical(mountPoint, error);
    const fs::path backingPath = error ? fs::path() : fs::canonical(backingDir, error);
    if (error) {
        skipReason_ = "cannot mount " + backingDir + " on " + mountPoint + ": " + error.message();
        return;
    }
    mountPoint_ = mountPath.string();
    char pattern[] = "/tmp/vestrel-slowfs-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        skipReason_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    workDir_ = pattern;
    socket_ = workDir_ + "/control";

    std::vector<std::string> argv{daemonPath, "--backing", backingPath.string(),
                                  "--mount",  mountPoint_, "--control",
                                  socket_};
    for (const std::string& rule : rules) {
        argv.push_back("--rule");
        argv.push_back(rule);
    }
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int logFd =
        ::open((workDir_ + "/daemon.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    pid_ = ::fork();
    if (pid_ == 0) {
        // A session of its own, so that a signal to the test's process group
        // does not kill the daemon before it can unmount; it hears of the
        // test's death through the parent-death signal instead.
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(nullFd, 0);
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(logFd);
    ::close(nullFd);
    if (pid_ < 0) {
        skipReason_ = std::string("fork: ") + std::strerror(errno);
        unmount();
        return;
    }

    // A loaded machine may take a while to start the daemon and fusermount3.
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (true) {
        if (waitExit(milliseconds(0))) {
            skipReason_ = "vestrel_slowfs could not mount: " + daemonLog();
            break;
        }
        // Mounted is not enough: until the kernel has had the daemon's answer
        // to its INIT, a lookup would still lock its directory.
        device_ = mountDevice(mountPoint_);
        if (!device_.empty() && exchange("ready", milliseconds(2000)) == "ok") return;
        if (Clock::now() >= end) {
            skipReason_ = "vestrel_slowfs did not mount within 20 s: " + daemonLog();
            break;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    unmount();
}

SlowMount::~SlowMount() {
    unmount();
}

std::string SlowMount::daemonLog() const {
    std::ifstream in(workDir_ + "/daemon.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SlowMount::command(const std::string& line, std::string* answer) {
    const std::string reply = exchange(line, milliseconds(10000));
    if (answer != nullptr) *answer = reply;
    return reply == "ok" || reply.rfind("ok ", 0) == 0;
}

std::map<std::string, long long> SlowMount::stats() {
    std::string reply;
    std::map<std::string, long long> counters;
    if (!command("stats", &reply)) return counters;
    std::istringstream fields(reply.substr(2));
    std::string field;
    while (fields >> field) {
        const std::size_t equals = field.find('=');
        if (equals != std::string::npos) {
            counters[field.substr(0, equals)] = std::atoll(field.c_str() + equals + 1);
        }
    }
    return counters;
}

std::string SlowMount::exchange(const std::string& line, milliseconds timeout) {
    if (pid_ <= 0) return "no answer: the daemon is not running";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no answer: socket: ") + std::strerror(errno);
    timeval limit{static_cast<time_t>(timeout.count() / 1000),
                  static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::string reply;
    const std::string request = line + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        reply = std::string("no answer: ") + std::strerror(errno);
    } else {
        char c;
        ssize_t n;
        while ((n = ::recv(fd, &c, 1, 0)) == 1 && c != '\n') reply += c;
        if (n != 1) reply = "no answer: " + std::string(n < 0 ? std::strerror(errno) : "closed");
    }
    ::close(fd);
    return reply;
}

bool SlowMount::mounted() const {
    return !mountPoint_.empty() && !mountDevice(mountPoint_).empty();
}

bool SlowMount::waitExit(milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (pid_ > 0) {
        const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            pid_ = -1;
            break;
        }
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

// umount2 rather than umount(8) or a stat: both would look at the mount
// point and so hang on a daemon that no longer answers.
void SlowMount::detach(milliseconds patience) {
    const auto end = Clock::now() + patience;
    while (mounted()) {
        if (::umount2(mountPoint_.c_str(), UMOUNT_NOFOLLOW) == 0) return;
        if (errno != EBUSY || Clock::now() >= end) break;
        std::this_thread::sleep_for(milliseconds(20));
    }
    if (!mounted()) return;
    // Something is still inside: detach it now; the kernel lets the mount go
    // once the last request in it has been answered.
    if (::umount2(mountPoint_.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) == 0) return;
    // Not root: the setuid helper may.
    runTool({"fusermount3", "-u", "-z", mountPoint_}, milliseconds(5000));
}

void SlowMount::stopDaemon(bool answering) {
    // Unmounted, it ends by itself; detached with requests inside, it waits.
    if (waitExit(milliseconds(answering ? 2000 : 200))) return;
    ::kill(pid_, SIGTERM);
    if (waitExit(milliseconds(answering ? 5000 : 1000))) return;
    // Stopped or stuck: end every request it owes, then the daemon itself;
    // its death alone also ends them, when it can die.
    abortConnection();
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void SlowMount::abortConnection() {
    const std::size_t colon = device_.find(':');
    if (colon == std::string::npos) return;
    const std::string abort = "/sys/fs/fuse/connections/" + device_.substr(colon + 1) + "/abort";
    const int fd = ::open(abort.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (::write(fd, "1", 1) < 0) {
        // Nothing more to try: SIGKILL follows.
    }
    ::close(fd);
}

void SlowMount::unmount() {
    if (pid_ <= 0 && workDir_.empty() && !mounted()) return;
    // Held requests first: a stat blocked inside keeps the mount busy.
    const bool answering = pid_ > 0 && exchange("clear", milliseconds(2000)) == "ok";
    detach(milliseconds(answering ? 5000 : 0));
    stopDaemon(answering);
    // The daemon died before it could unmount.
    if (mounted()) detach(milliseconds(0));
    if (!workDir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(workDir_, ignored);
        workDir_.clear();
    }
}

}  // namespace vestrel::testing
