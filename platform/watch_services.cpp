/*
 * Puts the services for watching together and joins them with a window's parts into the ports a
 * watcher needs. The constructor settles the work port and the sound player first, then makes the
 * optional folder events and alert command over that same port. watcherPorts afterwards combines
 * these members with what the window's side brings.
 */
#include "platform/watch_services.h"

#include <utility>

#include "platform/canberra_sound_player.h"

namespace vestrel {

namespace {

std::shared_ptr<ThreadWorkPort> orOwnPort(std::shared_ptr<ThreadWorkPort> work) {
    return work ? std::move(work) : std::make_shared<ThreadWorkPort>();
}

std::shared_ptr<SoundPlayer> orCanberra(std::shared_ptr<SoundPlayer> sound) {
    return sound ? std::move(sound) : std::make_shared<CanberraSoundPlayer>();
}

}  // namespace

// `work` must be settled first: the three queues take it in their default initialisers, and
// members are initialised in the order they are declared.
WatchServices::WatchServices(Options options)
    : work(orOwnPort(std::move(options.work))), sound(orCanberra(std::move(options.sound))) {
    // When this is off, inotify_ stays null and folderEvents() answers with none_.
    if (options.folderEvents) inotify_ = std::make_unique<InotifyFolderEvents>(work);
    if (!options.alertCommandSettings.empty())
        alertCommand_ = std::make_unique<AlertCommand>(std::move(options.alertCommandSettings),
                                                       fileSystem, work);
}

// Folder events brought by the side take precedence, even when inotify_ exists here.
WatcherPorts WatchServices::watcherPorts(const WindowSide& side) {
    // Designated initialisers must keep the order in which WatcherPorts declares its fields.
    return {.window = side.window,
            .intervalTimer = side.intervalTimer,
            .checkTimer = side.checkTimer,
            .dueTimer = side.dueTimer,
            .ui = side.ui,
            .clock = work->clock(),
            .background = background,
            .settingsWorker = settingsWriter,
            .soundWorker = soundWorker,
            .work = work,
            .sound = sound,
            .lister = lister,
            .fileSystem = fileSystem,
            .notifier = side.notifier,
            .alertListener = side.alertListener,
            .folderEvents = side.folderEvents ? *side.folderEvents : folderEvents()};
}

}  // namespace vestrel
