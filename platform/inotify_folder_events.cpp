#include "platform/inotify_folder_events.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "engine/lexical_path.h"
#include "platform/mount_table.h"
#include "platform/posix_directory_lister.h"
#include "platform/standard_error.h"

namespace vestrel {

namespace {

// The directory's direct entries and the directory itself; IN_UNMOUNT,
// IN_IGNORED and IN_Q_OVERFLOW come unasked. Writes to a file that is
// already unlinked change nothing a scan could see.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

std::string systemText(int error) {
    std::array<char, 256> buffer{};
    // The GNU strerror_r answers its own text, which need not be the buffer.
    return strerror_r(error, buffer.data(), buffer.size());
}

std::string watchRefusal(int error) {
    if (error == ENOSPC)
        return "the per-user inotify watch limit is reached (fs.inotify.max_user_watches)";
    return systemText(error);
}

std::string instanceRefusal(int error) {
    if (error == EMFILE) return systemText(error) + " (fs.inotify.max_user_instances)";
    return systemText(error);
}

std::string noWatchLine(const std::string& directory, const std::string& reason) {
    return "vestrel: changes in " + directory + " are found at each scan only: " + reason;
}

void sayOnStderr(const std::string& line) {
    sayOnStandardError(line);
}

// The directory that an open descriptor holds, reached without looking its
// path up again: the watch lands on the directory whose file system was
// looked at, even if the path has changed since.
std::string descriptorPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// What opening a directory found out.
struct Opened {
    int descriptor = -1;
    int error = 0;  // of open or fstatfs
    bool remote = false;

    explicit Opened(const std::string& directory) {
        // Most shares are known from the mount table, without asking one that
        // may have stopped answering; fstatfs tells those reached otherwise
        // (through a symbolic link, say).
        if (liesOnRemoteMount(directory)) {
            remote = true;
            return;
        }
        descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            error = errno;
            return;
        }
        struct statfs fileSystem {};
        if (::fstatfs(descriptor, &fileSystem) != 0) {
            error = errno;
            return;
        }
        remote = isRemoteFileSystemType(static_cast<long>(fileSystem.f_type));
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ~Opened() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

}  // namespace

struct InotifyFolderEvents::State {
    struct Slot {
        std::string directory;  // as the slot names it; "" when not watched
        std::string opened;     // one spelling for every way of naming the directory
        Changed changed;
        std::shared_ptr<const NamePatterns> ignore;  // names whose events are dropped
        std::uint64_t request = 0;                   // the watch() call that named the directory
        bool opening = false;                        // the directory is still being opened
        int watch = -1;                              // the kernel's watch descriptor
    };

    explicit State(Say sayLine) : say(std::move(sayLine)) {
        inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify < 0) {
            refusal = instanceRefusal(errno);
            return;
        }
        wakeUp = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeUp < 0) {
            refusal = systemText(errno);
            closeDescriptors();
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { closeDescriptors(); }

    bool usable() const { return inotify >= 0; }

    // Answers the directory to open when it needs a new thread, or "" when
    // one is opening it already (however the other slot spelled it).
    std::string want(int slot, const std::string& directory, Changed changed,
                     std::shared_ptr<const NamePatterns> ignore) {
        std::lock_guard lock(mutex);
        Slot& wanted = slots[slot];
        unwatch(slot, wanted);
        if (ignore && ignore->empty()) ignore.reset();
        wanted = {directory,
                  lexicallyNormal(directory),
                  std::move(changed),
                  std::move(ignore),
                  ++requests,
                  !directory.empty(),
                  -1};
        if (wanted.opening && opening.insert(wanted.opened).second) return wanted.opened;
        return {};
    }

    bool hasWatch(int slot) {
        std::lock_guard lock(mutex);
        const auto found = slots.find(slot);
        return found != slots.end() && found->second.watch >= 0;
    }

    void unwatchAll() {
        std::lock_guard lock(mutex);
        for (auto& [index, slot] : slots) {
            unwatch(index, slot);
            slot = {};
        }
    }

    // On a thread of its own: may hang for as long as the file system does.
    void open(const std::string& directory) {
        for (;;) {
            const std::uint64_t startedAt = latestRequest();
            const Opened opened(directory);
            std::vector<std::string> lines;
            const bool again = settle(directory, opened, startedAt, lines);
            for (const std::string& line : lines) say(line);
            if (!again) return;
        }
    }

    // When no thread could be had to open the directory.
    void refuse(const std::string& directory, const std::string& reason) {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex);
            opening.erase(directory);
            for (auto& [index, slot] : slots) {
                if (!waitsFor(slot, directory)) continue;
                slot.opening = false;
                lines.push_back(noWatchLine(slot.directory, reason));
            }
        }
        for (const std::string& line : lines) say(line);
    }

    // When no thread could be had to read the events: every slot is polled.
    void giveUp(const std::string& reason) {
        refusal = reason;
        closeDescriptors();
    }

    void readEvents() {
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        std::array<pollfd, 2> waitFor{{{inotify, POLLIN, 0}, {wakeUp, POLLIN, 0}}};
        for (;;) {
            if (::poll(waitFor.data(), waitFor.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (waitFor[1].revents != 0) return;
            const ssize_t length = ::read(inotify, buffer.data(), buffer.size());
            if (length <= 0) continue;
            for (const auto& [slot, told] : eventsOfSlots(buffer.data(), length))
                for (const FolderEvent& event : told.second)
                    if (told.first) told.first(event);
        }
    }

    void stopReading() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeUp, &one, sizeof one);
    }

    const Say say;
    int inotify = -1;
    int wakeUp = -1;
    std::string refusal;  // why there is no inotify instance

  private:
    std::uint64_t latestRequest() {
        std::lock_guard lock(mutex);
        return requests;
    }

    // Hands the opened directory to the slots waiting for it; answers true
    // when one asked for it after the open began, so it must be opened anew.
    bool settle(const std::string& directory, const Opened& opened, std::uint64_t startedAt,
                std::vector<std::string>& lines) {
        std::lock_guard lock(mutex);
        for (const auto& [index, slot] : slots)
            if (waitsFor(slot, directory) && slot.request > startedAt) return true;
        opening.erase(directory);
        for (auto& [index, slot] : slots) {
            if (!waitsFor(slot, directory)) continue;
            slot.opening = false;
            const std::string refused = addWatch(index, slot, opened);
            if (!refused.empty()) lines.push_back(noWatchLine(slot.directory, refused));
        }
        return false;
    }

    static bool waitsFor(const Slot& slot, const std::string& directory) {
        return slot.opening && slot.opened == directory;
    }

    // Answers why there is no watch, or "".
    std::string addWatch(int index, Slot& slot, const Opened& opened) {
        if (opened.error != 0) return systemText(opened.error);
        if (opened.remote) return "it lies on a network or FUSE file system";
        // A directory watched already gives the same descriptor again.
        const int watch =
            ::inotify_add_watch(inotify, descriptorPath(opened.descriptor).c_str(), watchedEvents);
        if (watch < 0) return watchRefusal(errno);
        slot.watch = watch;
        slotsOfWatch[watch].insert(index);
        return {};
    }

    // The kernel's watch goes with the last slot that uses it.
    void unwatch(int index, Slot& slot) {
        if (slot.watch < 0) return;
        const auto users = slotsOfWatch.find(slot.watch);
        if (users != slotsOfWatch.end()) {
            users->second.erase(index);
            if (users->second.empty()) {
                ::inotify_rm_watch(inotify, slot.watch);
                slotsOfWatch.erase(users);
            }
        }
        slot.watch = -1;
    }

    // Each slot's events in the order read, for its callback; names the slot
    // ignores are dropped here.
    std::map<int, std::pair<Changed, std::vector<FolderEvent>>> eventsOfSlots(const char* events,
                                                                              ssize_t length) {
        std::map<int, std::pair<Changed, std::vector<FolderEvent>>> told;
        const auto tell = [&](int index, FolderEvent event) {
            auto& [changed, list] = told[index];
            changed = slots[index].changed;
            event.slot = index;
            list.push_back(std::move(event));
        };
        std::lock_guard lock(mutex);
        for (const char* at = events; at < events + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                for (const auto& [index, slot] : slots)
                    if (slot.watch >= 0)
                        tell(index, {.kind = FolderEvent::Kind::overflow, .name = {}, .cookie = 0});
                continue;
            }
            const auto users = slotsOfWatch.find(event->wd);
            if (users == slotsOfWatch.end()) continue;
            // The name is NUL-padded to its length.
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            const FolderEvent happened{
                .kind = kindOf(event->mask), .name = name, .cookie = event->cookie};
            for (int index : users->second) {
                const NamePatterns* ignore = slots[index].ignore.get();
                if (!name.empty() && ignore && ignore->matches(name)) continue;
                tell(index, happened);
            }
            // The directory was deleted or unmounted, and the kernel's watch with it.
            if ((event->mask & IN_IGNORED) != 0) {
                for (int index : users->second) slots[index].watch = -1;
                slotsOfWatch.erase(users);
            }
        }
        return told;
    }

    static FolderEvent::Kind kindOf(std::uint32_t mask) {
        using Kind = FolderEvent::Kind;
        if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) != 0)
            return Kind::folderGone;
        if ((mask & IN_CREATE) != 0) return Kind::created;
        if ((mask & IN_DELETE) != 0) return Kind::deleted;
        if ((mask & IN_MOVED_FROM) != 0) return Kind::movedFrom;
        if ((mask & IN_MOVED_TO) != 0) return Kind::movedTo;
        if ((mask & IN_ATTRIB) != 0) return Kind::attributes;
        return Kind::changed;
    }

    void closeDescriptors() {
        if (inotify >= 0) ::close(inotify);
        if (wakeUp >= 0) ::close(wakeUp);
        inotify = wakeUp = -1;
    }

    std::mutex mutex;
    std::uint64_t requests = 0;
    std::map<int, Slot> slots;
    std::map<int, std::set<int>> slotsOfWatch;  // by watch descriptor
    std::set<std::string> opening;              // directories a thread is opening
};

InotifyFolderEvents::InotifyFolderEvents(std::shared_ptr<WorkPort> port, Say say)
    : port_(std::move(port)),
      state_(std::make_shared<State>(say ? std::move(say) : Say(sayOnStderr))) {
    if (!state_->usable()) return;
    const std::string refused =
        port_->startThread(reader_.counted([state = state_] { state->readEvents(); }));
    reading_ = refused.empty();
    if (reading_) return;
    reader_.refused();
    state_->giveUp("no thread could be started to read its events (" + refused + ")");
}

InotifyFolderEvents::~InotifyFolderEvents() {
    unwatchAll();
    if (reading_) {
        state_->stopReading();
        reader_.waitAll();
    }
}

void InotifyFolderEvents::watch(int slot, const std::string& directory, Changed changed,
                                std::shared_ptr<const NamePatterns> ignore) {
    if (!state_->usable()) {
        state_->want(slot, {}, nullptr, nullptr);
        if (!directory.empty()) state_->say(noWatchLine(directory, state_->refusal));
        return;
    }
    const std::string opened = state_->want(slot, directory, std::move(changed), std::move(ignore));
    if (opened.empty()) return;
    const std::string refused =
        port_->startThread([state = state_, opened] { state->open(opened); });
    if (!refused.empty())
        state_->refuse(opened, "no thread could be started to open it (" + refused + ")");
}

void InotifyFolderEvents::unwatchAll() {
    state_->unwatchAll();
}

bool InotifyFolderEvents::tellsChanges(int slot) const {
    return state_->hasWatch(slot);
}

}  // namespace vestrel
