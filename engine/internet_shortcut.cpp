#include "internet_shortcut.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>

#include "error.h"

namespace vestrel {
namespace {

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    const auto first = std::find_if(text.begin(), text.end(), notBlank);
    const auto last = std::find_if(text.rbegin(), text.rend(), notBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

std::string internetShortcutPath(const std::string& directory) {
    if (directory.empty() || directory.back() == '/') return directory + kInternetShortcutName;
    return directory + '/' + kInternetShortcutName;
}

std::string ensureInternetShortcut(const std::string& directory, const std::string& address) {
    const std::string path = internetShortcutPath(directory);
    // O_EXCL makes "create only when missing" one step, with no window between
    // the test and the creation.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return path;
        throw Error("Unable to write to " + path);
    }
    const bool written =
        writeAll(fd, "[InternetShortcut]\r\n") && writeAll(fd, "URL=" + address + "\r\n");
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        // A half-written shortcut would be reused as it is by every later click.
        ::unlink(path.c_str());
        throw Error("Unable to write to " + path);
    }
    return path;
}

std::optional<std::string> readInternetShortcutAddress(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    bool inSection = false;
    std::string line;
    while (std::getline(file, line)) {
        line = trimmed(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inSection =
                equalsIgnoringCase(trimmed(line.substr(1, line.size() - 2)), "InternetShortcut");
            continue;
        }
        const auto equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        if (!equalsIgnoringCase(trimmed(line.substr(0, equals)), "URL")) continue;
        std::string address = trimmed(line.substr(equals + 1));
        if (address.empty()) return std::nullopt;
        return address;
    }
    return std::nullopt;
}

}  // namespace vestrel
