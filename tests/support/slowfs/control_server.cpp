/*
 * Answers line commands on a UNIX stream socket from one background thread. listen() has to
 * succeed before start(), since serve() polls the listener and the wake pipe that listen()
 * creates. serve() gathers each client's bytes until a newline completes a line, hands the line to
 * handler_ and sends the answer before it takes the next one. stop() ends the loop through the
 * pipe and joins the thread before it closes the descriptors.
 */
#include "tests/support/slowfs/control_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vestrel::slowfs {
namespace {

// Bounds what a client may leave unfinished: complete lines are taken out first, then more than
// 4096 bytes without a newline end the connection.
constexpr std::size_t maxLine = 4096;

struct Client {
    int fd;
    std::string pending;
};

// Client sockets do not block: a client that stops reading its answers is
// dropped once its socket buffer is full, and never stalls the others.
bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // MSG_NOSIGNAL turns a vanished reader into an EPIPE error here; otherwise SIGPIPE would
        // by default end the whole process.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string ControlServer::listen(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating null needs room too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof address.sun_path) return "control socket path too long: " + path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return std::string("socket: ") + std::strerror(errno);
    ::unlink(path.c_str());
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
        return "cannot listen on " + path + ": " + std::strerror(errno);
    }
    path_ = path;
    if (::pipe2(wake_, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    return {};
}

void ControlServer::start() {
    thread_ = std::thread([this] { serve(); });
}

void ControlServer::stop() {
    if (thread_.joinable()) {
        const char byte = 0;
        while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    auto close = [](int& fd) {
        if (fd >= 0) ::close(fd);
        // With -1 stored, a second stop(), such as the destructor's, cannot close a descriptor
        // number that has since been reused.
        fd = -1;
    };
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

void ControlServer::serve() {
    std::vector<Client> clients;
    while (true) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            // The newcomer has no entry in fds yet, so it is first read after the next poll.
            if (fd >= 0) clients.push_back({fd, {}});
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Client& client = clients[i - 2];
            char buffer[1024];
            ssize_t n = ::read(client.fd, buffer, sizeof buffer);
            bool keep = n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
            if (n > 0) client.pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t newline;
            while (keep && (newline = client.pending.find('\n')) != std::string::npos) {
                std::string line = client.pending.substr(0, newline);
                client.pending.erase(0, newline + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                keep = sendAll(client.fd, handler_(line) + "\n");
            }
            if (keep && client.pending.size() > maxLine) {
                sendAll(client.fd, "error line too long\n");
                keep = false;
            }
            if (!keep) {
                ::close(client.fd);
                // Only marked here: erasing at once would shift the later clients and break the i
                // - 2 match with fds.
                client.fd = -1;
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
    for (const Client& c : clients) ::close(c.fd);
}

}  // namespace vestrel::slowfs
