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
    vestrel::testing::RecordingSound sound;
    vestrel::testing::InlineExecutor soundWorker;
    vestrel::PosixDirectoryLister lister;
    vestrel::PosixFileSystem fileSystem;
    vestrel::testing::RecordingNotifier notifier;
    FakeDialogs dialogs;
    bool tray = true;
    QString settingsPath = dir.filePath("vestrel.INI");
    QString watched = dir.filePath("watched");
    std::unique_ptr<TfrmWatcher> window;
    std::unique_ptr<QSignalSpy> closed;

    Fixture() { QDir().mkpath(watched); }

    TfrmWatcher& open() {
        window = std::make_unique<TfrmWatcher>(TfrmWatcher::Services{
            sound, lister, fileSystem, notifier, dialogs, settingsPath.toStdString(),
            [this] { return tray; }, &soundWorker});
        closed = std::make_unique<QSignalSpy>(window.get(), &TfrmWatcher::formClosed);
        window->FormCreate();
        window->showCentred();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get())) qWarning("window not active");
        return *window;
    }

    QString memo() const { return window->Panel1->meSummary()->toPlainText(); }

    // Lets the scans and comparisons in the background finish.
    void settle() const { QTRY_VERIFY_WITH_TIMEOUT(!window->watcher().isBusy(), 20000); }
};
