// The program's entry point: one copy per user, then the main window.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <cstdio>

#include "engine/settings.h"
#include "platform/canberra_sound_player.h"
#include "platform/posix_directory_lister.h"
#include "platform/posix_file_system.h"
#include "platform/program_settings.h"
#include "ui/common/fonts.h"
#include "ui/desktop/dialogs.h"
#include "ui/desktop/instance_channel.h"
#include "ui/main_window.h"

namespace {

// QLockFile tells a stale lock by the name of the process holding it, so the
// name must be the executable's before any lock is taken.
void nameApplicationAfterExecutable() {
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QCoreApplication::setApplicationName(executable.isEmpty() ? QStringLiteral("vestrel")
                                                              : QFileInfo(executable).fileName());
}

QString lockDirectory() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString channelPath() {
    return lockDirectory() + QStringLiteral("/Vestrel.socket");
}

// The copy that holds the lock shows its window unless it is watching; this
// copy ends either way, without waiting long for an answer.
int askRunningCopyToShow(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    InstanceChannel::askToShow(channelPath());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    nameApplicationAfterExecutable();

    // The lock is held until the program ends; one left by a crashed copy is
    // recognised by its dead process and taken over. Its age alone never
    // makes it stale, since a copy may watch for days.
    QLockFile instance(lockDirectory() + QStringLiteral("/Vestrel"));
    instance.setStaleLockTime(0);
    const bool onlyCopy = instance.tryLock(0);
    if (!onlyCopy) {
        if (instance.error() == QLockFile::LockFailedError) return askRunningCopyToShow(argc, argv);
        std::fprintf(stderr, "vestrel: cannot take the single-instance lock; running anyway\n");
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // only the window's close ends the program
    QApplication::setFont(designFont());

    vestrel::CanberraSoundPlayer sound;
    vestrel::PosixDirectoryLister lister;
    vestrel::PosixFileSystem fileSystem;
    QtDialogs dialogs;
    const vestrel::SettingsLocation settings = vestrel::programSettingsLocation(fileSystem);
    TfrmWatcher frmWatcher({sound,
                            lister,
                            fileSystem,
                            dialogs,
                            vestrel::settingsFilePath(settings.directory),
                            {},
                            settings.missingFolder});
    QApplication::setWindowIcon(frmWatcher.windowIcon());
    QObject::connect(&frmWatcher, &TfrmWatcher::formClosed, &app,
                     [] { QCoreApplication::exit(0); });

    frmWatcher.FormCreate();
    frmWatcher.showCentred();
    // Only now: a request during FormCreate's error box would show the window
    // before its time. A copy that does not hold the lock must not take over
    // the socket of the one that does.
    InstanceChannel channel;
    QObject::connect(&channel, &InstanceChannel::showRequested, &frmWatcher,
                     &TfrmWatcher::bringToFront);
    if (onlyCopy && !channel.listen(channelPath()))
        std::fprintf(stderr, "vestrel: cannot listen for other copies\n");
    return QApplication::exec();
}
