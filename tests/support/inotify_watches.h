#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace vestrel::testing {

// The inodes that the inotify instances of this process watch, one per
// watch, as the kernel lists them in /proc/self/fdinfo.
inline std::multiset<ino_t> watchedInodes() {
    std::multiset<ino_t> inodes;
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(link.path(), error) != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + link.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            const auto at = line.find(" ino:");
            if (line.rfind("inotify ", 0) == 0 && at != std::string::npos)
                inodes.insert(std::stoull(line.substr(at + 5), nullptr, 16));
        }
    }
    return inodes;
}

// Watches are added on threads of their own: waits up to `patience` until
// they are as expected, then answers them.
inline std::multiset<ino_t> waitForWatchedInodes(const std::multiset<ino_t>& expected,
                                                 std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::multiset<ino_t> inodes = watchedInodes();
    while (inodes != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        inodes = watchedInodes();
    }
    return inodes;
}

}  // namespace vestrel::testing
