// The program's entry point: one copy per user, then the main window.
#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/alert_fan_out.h"
#include "engine/settings.h"
#include "platform/alert_command.h"
#include "platform/canberra_sound_player.h"
#include "platform/inotify_folder_events.h"
#include "platform/posix_directory_lister.h"
#include "platform/posix_file_system.h"
#include "platform/program_settings.h"
#include "platform/rendezvous_folder.h"
#include "platform/standard_error.h"
#include "ui/command_line.h"
#include "ui/common/fonts.h"
#include "ui/desktop/desktop_notifications.h"
#include "ui/desktop/dialogs.h"
#include "ui/desktop/instance_channel.h"
#include "ui/desktop/platform_choice.h"
#include "ui/desktop/termination_signals.h"
#include "ui/history/history_command.h"
#include "ui/history/history_file.h"
#include "ui/history/history_log.h"
#include "ui/history/history_window.h"
#include "ui/main_window.h"
#include "ui/push/push_delivery.h"

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// --help, --version and --history need neither a display nor the lock, so
// they also answer beside a running copy. The help names the settings file
// and says whether this copy is installed.
std::optional<int> answerOwnOptions(int argc, char* argv[]) {
    vestrel::PosixFileSystem fs;
    const auto answer = answerCommandLine(
        argumentsOf(argc, argv), QString::fromStdString(vestrel::programSettingsFilePath()),
        [](bool json) { return answerHistory(historyFilePath(), json); },
        vestrel::programCopy(fs) == vestrel::Copy::installed);
    if (!answer) return std::nullopt;
    std::fputs(answer->standardOutput.toLocal8Bit().constData(), stdout);
    std::fputs(answer->standardError.toLocal8Bit().constData(), stderr);
    return answer->exitStatus;
}

// QLockFile tells a stale lock by the name of the process holding it, so the
// name must be the executable's before any lock is taken.
void nameApplicationAfterExecutable() {
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QCoreApplication::setApplicationName(executable.isEmpty() ? QStringLiteral("vestrel")
                                                              : QFileInfo(executable).fileName());
}

// The lock and the channel, in a folder only this user can enter. Without one
// (another user took its name first, say) the window starts all the same: a
// missing single-instance guarantee is better than a program another user
// can keep from starting.
QString lockDirectory() {
    const vestrel::RendezvousFolder folder = vestrel::rendezvousFolder();
    if (!folder.refusal.empty())
        vestrel::sayOnStandardError(
            "vestrel: " + folder.refusal +
            ", so it cannot hold the single-instance lock; starting without it");
    return QString::fromStdString(folder.path);
}

QString channelPath(const QString& directory) {
    return directory + QStringLiteral("/Vestrel.socket");
}

// The copy that holds the lock shows its window unless it is watching; this
// copy ends either way, without waiting long for an answer.
int askRunningCopyToShow(int argc, char* argv[], const QString& directory) {
    QCoreApplication app(argc, argv);
    InstanceChannel::askToShow(channelPath(directory));
    return 0;
}

// A copy already runs. Started by hand, this one asks it to show its window;
// with --watch (a login), it leaves that copy as it is and ends quietly.
int leaveToRunningCopy(bool watch, int argc, char* argv[], const QString& directory) {
    return watch ? 0 : askRunningCopyToShow(argc, argv, directory);
}

// The window shows, centred; with --watch the watch starts at once in the
// tray instead, and the window shows only for settings that cannot be read
// or watched.
void startWindow(MainWindow& window, bool watch) {
    if (watch) window.keepHiddenUntilNeeded();
    window.start();
    if (watch)
        window.activateHidden();
    else
        window.showCentred();
}

// One History window at a time; asked again, it comes to the front, read anew.
void showHistory(QWidget* parent) {
    static QPointer<HistoryWindow> window;
    if (window) {
        window->reload();
    } else {
        window = new HistoryWindow(historyFilePath(), parent);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

using Deadline = std::chrono::steady_clock::time_point;

Deadline inExitTime() {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(MainWindow::kSaveOnExitMilliseconds);
}

// What an alert queued is written before the end: its record, and its report
// to the command's input. Nothing stuck keeps the program past the deadline.
void finishAlerts(HistoryLog& history, vestrel::AlertCommand& alertCommand, Deadline deadline) {
    if (!history.finish(deadline))
        std::fprintf(stderr, "vestrel: the history of alerts could not be written in time\n");
    if (!alertCommand.finishInput(deadline))
        std::fprintf(stderr, "vestrel: the alert command's input could not be written in time\n");
}

int run(int argc, char* argv[]) {
    nameApplicationAfterExecutable();
    const bool watch = watchRequested(argumentsOf(argc, argv));

    // The lock is held until the program ends; one left by a crashed copy is
    // recognised by its dead process and taken over. Its age alone never
    // makes it stale, since a copy may watch for days.
    const QString directory = lockDirectory();
    std::optional<QLockFile> instance;
    bool onlyCopy = false;
    if (!directory.isEmpty()) {
        instance.emplace(directory + QStringLiteral("/Vestrel"));
        instance->setStaleLockTime(0);
        onlyCopy = instance->tryLock(0);
        if (!onlyCopy && instance->error() == QLockFile::LockFailedError)
            return leaveToRunningCopy(watch, argc, argv, directory);
        if (!onlyCopy)
            std::fprintf(stderr, "vestrel: cannot take the single-instance lock; running anyway\n");
    }

    const bool onXWayland = chooseXWaylandUnderWayland(argc, argv);
    QApplication app(argc, argv);
    if (onXWayland) qunsetenv("QT_QPA_PLATFORM");  // programs we start pick their own
    // The installed desktop entry's name, by which desktops find the
    // window's icon and name.
    QGuiApplication::setDesktopFileName(QStringLiteral(VESTREL_APP_ID));
    QApplication::setQuitOnLastWindowClosed(false);  // only the window's close ends the program
    QApplication::setFont(designFont());
    // From here a termination signal ends the program as Exit would.
    TerminationSignals terminationSignals;

    // Shared with the threads that use them: one stuck in the system on a
    // share that stopped answering keeps them alive until the program ends.
    auto fileSystem = std::make_shared<vestrel::PosixFileSystem>();
    // Its threads may be stuck opening a folder on such a share: never destroyed.
    static vestrel::InotifyFolderEvents folderEvents;
    DesktopNotifications notifications;
    QtDialogs dialogs;
    const vestrel::SettingsLocation settings = vestrel::programSettingsLocation(*fileSystem);
    const std::string settingsPath = vestrel::settingsFilePath(settings.directory);
    // Their threads may still write when the program ends: never destroyed.
    static HistoryLog history(historyFilePath());
    static vestrel::AlertCommand alertCommand(settingsPath, fileSystem);
    static PushDelivery push(settingsPath, fileSystem,
                             {.outboxFolder = QFileInfo(historyFilePath()).path() + "/outbox",
                              .note = [](const std::string& line) { history.note(line); }});
    static vestrel::AlertFanOut alertListeners({&history, &alertCommand, &push});
    MainWindow window({.sound = std::make_shared<vestrel::CanberraSoundPlayer>(),
                       .lister = std::make_shared<vestrel::PosixDirectoryLister>(),
                       .fileSystem = fileSystem,
                       .notifier = notifications,
                       .dialogs = dialogs,
                       .settingsPath = settingsPath,
                       .settingsFolder = settings.missingFolder,
                       .folderEvents = &folderEvents,
                       .alertListener = &alertListeners,
                       .sendPushTest = [](const std::string& url, const std::string& format,
                                          auto shown) { push.sendTest(url, format, shown); }});
    QObject::connect(&push, &PushDelivery::waitingChanged, &window, &MainWindow::showWaitingPushes);
    window.showWaitingPushes(push.waiting());
    QApplication::setWindowIcon(window.windowIcon());
    // Set once the end has begun, which may be before the event loop runs (a
    // signal while start() shows a box).
    std::optional<Deadline> ending;
    QObject::connect(&window, &MainWindow::formClosed, &app, [&ending] {
        if (!ending) ending = inExitTime();
        QCoreApplication::exit(0);
    });
    QObject::connect(&terminationSignals, &TerminationSignals::received, &window,
                     [&window, &ending] {
                         if (ending) return;  // already ending, within its time
                         ending = inExitTime();
                         window.endAsExitWould();
                     });
    QObject::connect(&notifications, &DesktopNotifications::showRequested, &window,
                     &MainWindow::bringToFront);
    QObject::connect(&window, &MainWindow::historyRequested, &window,
                     [&window] { showHistory(&window); });

    startWindow(window, watch);
    // Only now: a request during start()'s error box would show the window
    // before its time. A copy that does not hold the lock must not take over
    // the socket of the one that does.
    InstanceChannel channel;
    QObject::connect(&channel, &InstanceChannel::showRequested, &window,
                     &MainWindow::showForAnotherCopy);
    if (onlyCopy && !channel.listen(channelPath(directory)))
        std::fprintf(stderr, "vestrel: cannot listen for other copies\n");
    const int status = ending ? 0 : QApplication::exec();
    finishAlerts(history, alertCommand, ending.value_or(inExitTime()));
    if (!push.finishKeeping(ending.value_or(inExitTime())))
        std::fprintf(stderr, "vestrel: an alert's push could not be kept in time\n");
    return status;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const auto status = answerOwnOptions(argc, argv)) return *status;
    const int status = run(argc, argv);
    // The window has saved the settings and the lock is released. A scan stuck
    // in the kernel is not waited for, nor are static objects torn down under it.
    std::fflush(nullptr);
    std::_Exit(status);
}
