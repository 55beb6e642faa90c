#include "ui/program.h"

#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/rendezvous_folder.h"
#include "platform/standard_error.h"
#include "ui/common/fonts.h"
#include "ui/desktop/instance_channel.h"
#include "ui/desktop/platform_choice.h"
#include "ui/desktop/termination_signals.h"
#include "ui/program_parts.h"

namespace {

// How long, once everything is torn down, the threads still out are given
// to end: a scan or an open that has its answer ends well within it.
constexpr std::chrono::milliseconds kThreadsGrace{250};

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

// A copy already runs. Started by hand, this one asks it to show its window
// (which it does unless it is watching), without waiting long for an answer;
// with --watch (a login), it leaves that copy as it is and ends quietly.
int leaveToRunningCopy(bool watch, int argc, char* argv[], const QString& directory) {
    if (watch) return 0;
    QCoreApplication app(argc, argv);
    InstanceChannel::askToShow(channelPath(directory));
    return 0;
}

int runWindow(int argc, char* argv[], bool watch, bool onlyCopy, const QString& directory,
              const std::shared_ptr<vestrel::ThreadWorkPort>& work,
              ProgramParts::Deadline& ending) {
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
    ProgramParts parts(work, terminationSignals);
    // A copy that does not hold the lock must not take over the socket of
    // the one that does.
    InstanceChannel channel;
    if (onlyCopy && !channel.listen(channelPath(directory)))
        std::fprintf(stderr, "vestrel: cannot listen for other copies\n");
    const int status = parts.run(watch, channel);
    parts.finishAlerts();
    ending = parts.ending();
    return status;
}

}  // namespace

ProgramEnd runProgram(int argc, char* argv[], bool watch,
                      const std::shared_ptr<vestrel::ThreadWorkPort>& work) {
    nameApplicationAfterExecutable();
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
            return {leaveToRunningCopy(watch, argc, argv, directory), true};
        if (!onlyCopy)
            std::fprintf(stderr, "vestrel: cannot take the single-instance lock; running anyway\n");
    }
    ProgramParts::Deadline ending;
    const int status = runWindow(argc, argv, watch, onlyCopy, directory, work, ending);
    // Every part is gone; what is left is a thread still finishing, or one
    // stuck in the kernel. The former is given a moment, never past the end's
    // deadline.
    const auto threadsBy = std::min(ending, std::chrono::steady_clock::now() + kThreadsGrace);
    return {status, work->waitUntilIdle(threadsBy)};
}
