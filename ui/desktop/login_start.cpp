/*
 * Keeps the login entry as one file whose presence is the whole state. Writing and removing both
 * take the path from entryPath(), so they act on the same file.
 */
#include "ui/desktop/login_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "engine/autostart_entry.h"
#include "engine/error.h"

namespace login_start {

QString entryPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/") + QLatin1String(vestrel::kAutostartEntryName);
}

// Written whole or not at all: a session that starts while it is written
// never reads half an entry.
void writeEntry(const QString& executable) {
    const QString path = entryPath();
    const auto fail = [&path] { throw vestrel::Error("Unable to write to " + path.toStdString()); };
    if (!QDir().mkpath(QFileInfo(path).path())) fail();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail();
    const std::string text = vestrel::autostartEntryText(executable.toStdString());
    file.write(text.data(), static_cast<qint64>(text.size()));
    // The result of write() needs no check of its own: QSaveFile remembers a failed write, and
    // commit() then returns false and leaves an earlier entry untouched.
    if (!file.commit()) fail();
}

void removeEntry() {
    const QString path = entryPath();
    const QFileInfo entry(path);
    // exists() follows links and is false for one whose target is gone; isSymLink() catches that
    // case, so the dangling link is removed too.
    if (!entry.exists() && !entry.isSymLink()) return;
    if (!QFile::remove(path)) throw vestrel::Error("Unable to remove " + path.toStdString());
}

}  // namespace login_start
