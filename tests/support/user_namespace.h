#pragma once

// What only root can arrange (another user's folder, a folder its owner may
// not write), faked for an ordinary user in a user namespace of its own.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace vestrel::testing {

namespace detail {

inline bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

inline std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Runs inChild in a forked child and answers the text it gives back (through
// a pipe: the child may have namespaces this process has not).
inline std::string answerFromChild(const std::function<std::string()>& inChild) {
    int channel[2];
    if (::pipe(channel) != 0) return "<skip> no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "<skip> no fork";
    if (child == 0) {
        ::close(channel[0]);
        const std::string answer = inChild();
        [[maybe_unused]] auto ignored = ::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, got);
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return answer;
}

// Makes this process user 0 of a new user namespace (with a mount namespace);
// "" or why not.
inline std::string becomeRootOfOwnUserNamespace(uid_t uid, gid_t gid) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return "<skip> needs root, or user namespaces, which the kernel refuses: " +
               systemError("unshare");
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return "<skip> needs root: " + systemError("cannot map the user");
    return {};
}

inline std::string makeMountsPrivate() {
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "<skip> needs root: " + systemError("mount namespace");
    return {};
}

}  // namespace detail

// Runs action in a child process that is root of a user namespace of its own,
// with a mount namespace of its own: this user is user 0 there and may mount,
// and every other user, root included, shows as 65534. Answers the action's
// text, or "<skip> needs root: ..." where the kernel refuses the namespace.
inline std::string runInUserNamespace(const std::function<std::string()>& action) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return detail::answerFromChild([&] {
        if (std::string refused = detail::becomeRootOfOwnUserNamespace(uid, gid); !refused.empty())
            return refused;
        if (std::string refused = detail::makeMountsPrivate(); !refused.empty()) return refused;
        return action();
    });
}

// Inside runInUserNamespace: lays a folder of another user over the folder at
// path (the system's /usr, whose owner root is unmapped there, so 65534).
// Answers "" or what went wrong.
inline std::string coverWithAnotherUsersFolder(const std::string& path) {
    if (::mount("/usr", path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return detail::systemError("bind /usr on " + path);
    return {};
}

// Inside runInUserNamespace: makes folder read-only to everyone, this user
// too. Answers "" or what went wrong.
inline std::string makeReadOnly(const std::string& folder) {
    struct statvfs now {};
    if (::statvfs(folder.c_str(), &now) != 0) return detail::systemError(folder);
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return detail::systemError("bind " + folder);
    // The flags of the mount it lies on are locked: they must be kept.
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME},
    };
    for (const auto& [has, keep] : kept)
        if (now.f_flag & has) flags |= keep;
    if (::mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0)
        return detail::systemError("read-only " + folder);
    return {};
}

// Runs the action in a child process with a mount namespace of its own (and,
// when this process is no root, a user namespace in which it is), so that a
// tmpfs mounted there vanishes with it. Answers the action's text, or
// "<skip> ..." saying why no such namespace could be had.
inline std::string runInOwnMounts(const std::function<std::string()>& action) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return detail::answerFromChild([&] {
        std::string refused;
        if (uid != 0)
            refused = detail::becomeRootOfOwnUserNamespace(uid, gid);
        else if (::unshare(CLONE_NEWNS) != 0)
            refused = detail::systemError("<skip> no mount namespace for root");
        if (refused.empty()) refused = detail::makeMountsPrivate();
        return refused.empty() ? action() : refused;
    });
}

}  // namespace vestrel::testing
