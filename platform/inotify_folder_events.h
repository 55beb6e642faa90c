#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/folder_events.h"
#include "engine/running_threads.h"
#include "engine/work_port.h"

namespace vestrel {

// One inotify watch on each watched directory itself: its direct entries
// created, deleted, moved in or out, written or touched, each by name, and
// the directory deleted, moved or unmounted. A full event queue tells every
// slot. Names the slot ignores are dropped as they are read.
//
// Each directory is opened on a thread of its own from the port, since an open on a share
// that stopped answering may never return; such a thread is left behind, and
// later requests for the same directory, however spelled ("/x", "/x/",
// "/x/."; see lexicallyNormal), wait for it instead of adding more. Where no
// thread can be started (to open, or to read the events), the slots
// concerned are left to polling, with the usual line.
// A directory on a network or FUSE file system (by the mount table, before
// anything is opened, else by fstatfs) gets no watch: inotify there misses
// what other machines change, and the scan at the interval covers it.
// Two slots naming one directory share the kernel's watch.
class InotifyFolderEvents final : public FolderEvents {
  public:
    // Where the lines saying why a slot has no watch go; stderr by default.
    using Say = std::function<void(const std::string& line)>;

    explicit InotifyFolderEvents(std::shared_ptr<WorkPort> port, Say say = {});
    InotifyFolderEvents(const InotifyFolderEvents&) = delete;
    InotifyFolderEvents& operator=(const InotifyFolderEvents&) = delete;
    // Ends every watch and the reader; a directory still being opened is not
    // waited for.
    ~InotifyFolderEvents() override;

    void watch(int slot, const std::string& directory, Changed changed,
               std::shared_ptr<const NamePatterns> ignore = nullptr) override;
    void unwatchAll() override;
    bool tellsChanges(int slot) const override;

  private:
    struct State;
    std::shared_ptr<WorkPort> port_;
    std::shared_ptr<State> state_;  // shared with the threads that open directories
    RunningThreads reader_;
    bool reading_ = false;
};

}  // namespace vestrel
