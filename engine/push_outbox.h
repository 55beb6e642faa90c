#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clock.h"
#include "engine/outbox_entry.h"
#include "engine/push_answer.h"
#include "engine/push_request.h"

namespace vestrel {

// The outbox folder: one file per alert waiting to be sent.
class OutboxFiles {
  public:
    virtual ~OutboxFiles() = default;
    // The names of the files in it, in no order; none when there is no folder.
    virtual std::vector<std::string> names() = 0;
    // The whole file; nothing when it cannot be read.
    virtual std::optional<std::string> read(const std::string& name) = 0;
    // A new file open to its owner only (0600), flushed to disk, in a folder
    // made for it (0700) when missing. Empty when done, else why not.
    virtual std::string create(const std::string& name, std::string_view content) = 0;
    virtual void remove(const std::string& name) = 0;
    // Renames the file to its name followed by ".damaged".
    virtual void setAside(const std::string& name) = 0;
    // The file's full path, for messages.
    virtual std::string pathOf(const std::string& name) const = 0;
};

// Sends one request; answered comes once, on the outbox's thread.
class PushSender {
  public:
    virtual ~PushSender() = default;
    virtual void send(const PushRequest& request, std::function<void(PushAnswer)> answered) = 0;
};

// Runs the task once after the delay, on the outbox's thread.
class PushDelay {
  public:
    virtual ~PushDelay() = default;
    virtual void after(std::int64_t milliseconds, std::function<void()> task) = 0;
};

struct PushOutboxPorts {
    OutboxFiles& files;
    PushSender& sender;
    PushDelay& delay;
    const Clock& clock;
    // One line for standard error (without the program's name).
    std::function<void(const std::string&)> tell;
    // One line for the history as well: an alert given up.
    std::function<void(const std::string&)> note;
    // How many alerts wait to be sent, at each change.
    std::function<void(std::size_t)> waitingChanged;
};

// Alerts' pushes, kept on disk before the first try and sent one at a time
// in the order of their alerts. A try that gets no answer, a 5xx, 408 or 429
// is made again after 2 s, then twice as long each time up to 5 min, until a
// day has passed since the alert; a 2xx answer removes the file; any other
// 4xx gives the alert up at once. A file left by an earlier run is taken up
// in turn; one that cannot be read as a push is set aside. Everything runs on
// one thread, the one the ports answer on.
class PushOutbox {
  public:
    static constexpr std::int64_t kFirstWait = 2'000;
    static constexpr std::int64_t kLongestWait = 5 * 60'000;
    static constexpr std::int64_t kGiveUpAfter = 24 * 60 * 60'000;
    static constexpr std::string_view kSuffix = ".push";

    explicit PushOutbox(PushOutboxPorts ports);

    // Takes up the files an earlier run left, oldest first, and starts sending.
    void resume();
    // Keeps the push on disk (or, when that fails, in memory, said once) and
    // sends it after those before it.
    void add(const OutboxEntry& entry);
    // Alerts kept and not yet sent or given up.
    std::size_t waiting() const { return queue_.size(); }

    // The wait before the try after the given number of failed ones.
    static std::int64_t waitAfter(int failures);

  private:
    struct Item {
        std::string name;                  // empty: kept in memory only
        std::optional<OutboxEntry> entry;  // read when its turn comes
    };
    void sendNext();
    void answered(PushAnswer answer);
    void finishHead();
    std::string nextName();
    void changed();

    PushOutboxPorts ports_;
    std::deque<Item> queue_;
    std::uint64_t lastNumber_ = 0;
    bool busy_ = false;  // the head is out, or waits for its next try
    int failures_ = 0;   // the head's failed tries in this run
    bool memoryTold_ = false;
};

}  // namespace vestrel
