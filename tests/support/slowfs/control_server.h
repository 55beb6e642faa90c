#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace vestrel::slowfs {

// A UNIX stream socket taking one command per line and writing one answer
// line for each, served by one thread for any number of clients.
class ControlServer {
  public:
    using Handler = std::function<std::string(std::string_view)>;

    explicit ControlServer(Handler handler) : handler_(std::move(handler)) {}
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;
    ~ControlServer() { stop(); }

    // Binds and listens on path (replacing a stale socket there); answers
    // the error text, or "" once clients can connect.
    std::string listen(const std::string& path);
    void start();
    void stop();

  private:
    void serve();

    Handler handler_;
    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace vestrel::slowfs
