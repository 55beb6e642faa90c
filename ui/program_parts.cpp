/*
 * Builds the parts of the program, connects them and sees them through to the end. The constructor
 * hands later parts references to earlier ones, run starts the window and the event loop, and
 * finishAlerts afterwards waits for what alerts have queued. ending_ ties the end together:
 * whichever comes first, the form's closing or a termination signal, fixes one deadline that the
 * later waits share.
 */
#include "ui/program_parts.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "engine/settings.h"
#include "platform/posix_file_system.h"
#include "platform/program_settings.h"
#include "ui/desktop/instance_channel.h"
#include "ui/desktop/termination_signals.h"
#include "ui/history/history_file.h"

namespace {

// The file system is a temporary one, because settings_ is initialised before services_ has one to
// offer.
vestrel::SettingsLocation programSettings() {
    vestrel::PosixFileSystem fs;
    return vestrel::programSettingsLocation(fs);
}

}  // namespace

// Members are initialised in the order the class declares them, and later ones rely on it:
// services_ needs the directory in settings_, push_ notes into history_, alertListeners_ points at
// history_ and push_, and window_ takes alertListeners_. Reordering them in the class can hand out
// something not yet built.
ProgramParts::ProgramParts(std::shared_ptr<vestrel::ThreadWorkPort> work,
                           TerminationSignals& terminationSignals)
    : settings_(programSettings()),
      services_({.work = work,
                 .sound = nullptr,
                 .folderEvents = true,
                 .alertCommandSettings = vestrel::settingsFilePath(settings_.directory)}),
      history_(historyFilePath(), services_.work),
      push_(vestrel::settingsFilePath(settings_.directory), services_.fileSystem,
            {.outboxFolder = QFileInfo(historyFilePath()).path() + QStringLiteral("/outbox"),
             .note = [this](const std::string& line) { history_.note(line); }}),
      alertListeners_({&history_, services_.alertCommand(), &push_}),
      window_({.sound = services_.sound,
               .lister = services_.lister,
               .fileSystem = services_.fileSystem,
               .notifier = notifications_,
               .dialogs = dialogs_,
               .settingsPath = vestrel::settingsFilePath(settings_.directory),
               .work = services_.work,
               .soundWorker = &services_.soundWorker,
               .settingsWriter = &services_.settingsWriter,
               .background = &services_.background,
               .settingsFolder = settings_.missingFolder,
               .folderEvents = &services_.folderEvents(),
               .alertListener = &alertListeners_,
               .sendPushTest = [this](const std::string& url, const std::string& format,
                                      auto shown) { push_.sendTest(url, format, shown); }}) {
    QApplication::setWindowIcon(window_.windowIcon());
    QObject::connect(&push_, &PushDelivery::waitingChanged, &window_,
                     &MainWindow::showWaitingPushes);
    // The push's thread has been running since push_ was built, so the count may have changed
    // before the connection. Reading it after connecting leaves no gap.
    window_.showWaitingPushes(push_.waiting());
    QObject::connect(&window_, &MainWindow::formClosed, &window_, [this] {
        // A deadline set by an earlier signal is kept, so closing the form does not extend it.
        if (!ending_) ending_ = inExitTime();
        QCoreApplication::exit(0);
    });
    QObject::connect(&terminationSignals, &TerminationSignals::received, &window_, [this] {
        if (ending_) return;  // already ending, within its time
        ending_ = inExitTime();
        window_.endAsExitWould();
    });
    QObject::connect(&notifications_, &DesktopNotifications::showRequested, &window_,
                     &MainWindow::bringToFront);
    QObject::connect(&window_, &MainWindow::historyRequested, &window_, [this] { showHistory(); });
}

ProgramParts::Deadline ProgramParts::inExitTime() {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(MainWindow::kSaveOnExitMilliseconds);
}

// The window shows, centred; with --watch the watch starts at once in the
// tray instead, and the window shows only for settings that cannot be read
// or watched. Other copies are heard only then: a request during start()'s
// error box would show the window before its time.
int ProgramParts::run(bool watch, InstanceChannel& channel) {
    if (watch) window_.keepHiddenUntilNeeded();
    window_.start();
    if (watch)
        window_.activateHidden();
    else
        window_.showCentred();
    QObject::connect(&channel, &InstanceChannel::showRequested, &window_,
                     &MainWindow::showForAnotherCopy);
    // exit() has no effect before the event loop runs, so an end begun during start() is noticed
    // here; otherwise the loop would start regardless.
    return ending_ ? 0 : QApplication::exec();
}

// Asked again, the History window comes to the front, read anew.
void ProgramParts::showHistory() {
    // The pointer clears itself when the window is deleted on closing, so the next request makes a
    // new one.
    if (historyWindow_) {
        historyWindow_->reload();
    } else {
        historyWindow_ = new HistoryWindow(*services_.work, historyFilePath(), &window_);
        historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

// Nothing stuck keeps the program past the deadline.
void ProgramParts::finishAlerts() {
    window_.endAlertSettling();
    // Read once, since ending() counts from the moment of the call while ending_ is unset. The
    // waits below share this one time, so what the history uses up is gone for the others; a wait
    // that fails is told and the next is still tried.
    const Deadline deadline = ending();
    if (!history_.finish(deadline))
        std::fprintf(stderr, "vestrel: the history of alerts could not be written in time\n");
    if (vestrel::AlertCommand* command = services_.alertCommand();
        command && !command->finishInput(deadline))
        std::fprintf(stderr, "vestrel: the alert command's input could not be written in time\n");
    if (!push_.finishKeeping(deadline))
        std::fprintf(stderr, "vestrel: an alert's push could not be kept in time\n");
}
