#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/alert_listener.h"
#include "engine/desktop_notifier.h"
#include "engine/folder_events.h"
#include "engine/scan_timer.h"
#include "engine/serial_queue.h"
#include "engine/sound_player.h"
#include "engine/ui_queue.h"
#include "engine/watcher.h"
#include "engine/watcher_window.h"
#include "platform/alert_command.h"
#include "platform/inotify_folder_events.h"
#include "platform/posix_directory_lister.h"
#include "platform/posix_file_system.h"
#include "platform/thread_work_port.h"

namespace vestrel {

// The engine's adapters over the running system, put together in one place:
// the program and the benchmarks both watch through these. Members are
// destroyed in the reverse order of their list: the alert command and the
// folder events first, the queues next, the port last (where a thread still
// holds it, when that thread lets go).
class WatchServices {
  public:
    struct Options {
        // Null: a port of its own.
        std::shared_ptr<ThreadWorkPort> work = nullptr;
        // Null: libcanberra.
        std::shared_ptr<SoundPlayer> sound = nullptr;
        // inotify on the watched folders; off, the interval alone.
        bool folderEvents = true;
        // The settings file the alert command is read from; "": no alert command.
        std::string alertCommandSettings;
    };

    explicit WatchServices(Options options);
    WatchServices(const WatchServices&) = delete;
    WatchServices& operator=(const WatchServices&) = delete;

    // What a watcher needs from the side of its window.
    struct WindowSide {
        WatcherWindow& window;
        ScanTimer& intervalTimer;
        ScanTimer& checkTimer;
        ScanTimer& dueTimer;
        UiQueue& ui;
        DesktopNotifier& notifier;
        AlertListener& alertListener;
        // Null: the services' own.
        FolderEvents* folderEvents = nullptr;
    };
    WatcherPorts watcherPorts(const WindowSide& side);

    FolderEvents& folderEvents() {
        return inotify_ ? *inotify_ : static_cast<FolderEvents&>(none_);
    }
    // Null without a settings file to read it from.
    AlertCommand* alertCommand() { return alertCommand_.get(); }

    const std::shared_ptr<ThreadWorkPort> work;
    const std::shared_ptr<PosixFileSystem> fileSystem = std::make_shared<PosixFileSystem>();
    const std::shared_ptr<PosixDirectoryLister> lister = std::make_shared<PosixDirectoryLister>();
    const std::shared_ptr<SoundPlayer> sound;
    // Comparisons and putting a baseline together: finite work, on the pool.
    SerialQueue background{work, SerialQueue::Runs::onPool, "the comparisons"};
    // Either may hang on a share that does not answer.
    SerialQueue settingsWriter{work, SerialQueue::Runs::onOwnThread, "the settings writer"};
    SerialQueue soundWorker{work, SerialQueue::Runs::onOwnThread, "the sound's thread"};

  private:
    NoFolderEvents none_;
    std::unique_ptr<InotifyFolderEvents> inotify_;
    std::unique_ptr<AlertCommand> alertCommand_;
};

}  // namespace vestrel
