#pragma once

// A main window over real directories and a real settings file, for the
// widget tests of the window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/posix_directory_lister.h"
#include "platform/posix_file_system.h"
#include "tests/support/fakes.h"
#include "tests/ui/fake_dialogs.h"
#include "tests/ui/main_window_controls.h"
#include "ui/main_window.h"
#include "ui/widgets/report_panel.h"

inline void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A window over a temporary folder that holds the settings file and a
// watched directory.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<vestrel::testing::RecordingSound> sound =
        std::make_shared<vestrel::testing::RecordingSound>();
    vestrel::testing::InlineExecutor soundWorker;
    std::shared_ptr<vestrel::PosixDirectoryLister> lister =
        std::make_shared<vestrel::PosixDirectoryLister>();
    std::shared_ptr<vestrel::PosixFileSystem> fileSystem =
        std::make_shared<vestrel::PosixFileSystem>();
    vestrel::testing::RecordingNotifier notifier;
    FakeDialogs dialogs;
    bool tray = true;
    QString settingsPath = dir.filePath("vestrel.INI");
    QString watched = dir.filePath("watched");
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QSignalSpy> closed;
    // What "Send test" does; null: nothing can send.
    decltype(MainWindow::Services::sendPushTest) pushTest;

    Fixture() { QDir().mkpath(watched); }

    // The window, not yet created as the program creates it.
    MainWindow& make() {
        window = std::make_unique<MainWindow>(
            MainWindow::Services{.sound = sound,
                                 .lister = lister,
                                 .fileSystem = fileSystem,
                                 .notifier = notifier,
                                 .dialogs = dialogs,
                                 .settingsPath = settingsPath.toStdString(),
                                 .trayAvailable = [this] { return tray; },
                                 .soundWorker = &soundWorker,
                                 .sendPushTest = pushTest});
        closed = std::make_unique<QSignalSpy>(window.get(), &MainWindow::formClosed);
        return *window;
    }

    MainWindow& open() {
        make();
        window->start();
        window->showCentred();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get())) qWarning("window not active");
        return *window;
    }

    QString memo() const { return reportPanel(*window)->memo()->toPlainText(); }

    // Lets the scans and comparisons in the background finish.
    void settle() const { QTRY_VERIFY_WITH_TIMEOUT(!window->watcher().isBusy(), 20000); }
};
