#include "ui/history/history_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kChunk = 64 * 1024;

bool endsInLineEnd(QFile& file) {
    const qint64 size = file.size();
    if (size == 0) return true;
    char last = '\n';
    return !file.seek(size - 1) || file.read(&last, 1) != 1 || last == '\n';
}

void rotateIfFull(const QString& path, qint64 adding, qint64 rotateAt) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0 || info.size() + adding <= rotateAt) return;
    const QString older = path + QStringLiteral(".1");
    QFile::remove(older);
    QFile::rename(path, older);
}

struct Line {
    QByteArray text;  // without its line end
    bool tooLong = false;
    bool unreadable = false;
};

// The next line, read in chunks so that a long one is never held whole: one
// longer than longestLine is read to its end and handed on empty.
Line nextLine(QFile& file, qint64 longestLine) {
    Line line;
    while (!file.atEnd()) {
        const QByteArray chunk = file.readLine(kChunk);
        if (chunk.isEmpty()) {
            line.unreadable = true;
            break;
        }
        const bool ended = chunk.endsWith('\n');
        if (!line.tooLong) line.text.append(chunk.data(), chunk.size() - (ended ? 1 : 0));
        if (line.text.size() > longestLine) {
            line.tooLong = true;
            line.text.clear();
        }
        if (ended) break;
    }
    return line;
}

void readOne(const QString& path, qint64 longestLine, HistoryReading& reading) {
    QFile file(path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        reading.unreadable = path + QStringLiteral(": ") + file.errorString();
        return;
    }
    while (!file.atEnd()) {
        const Line line = nextLine(file, longestLine);
        if (line.unreadable || line.tooLong) {
            ++reading.damagedLines;
            if (line.unreadable) return;
            continue;
        }
        if (line.text.trimmed().isEmpty()) continue;
        if (auto record = parseHistoryRecord(line.text))
            reading.records.append(std::move(*record));
        else
            ++reading.damagedLines;
    }
}

}  // namespace

QString historyFilePath() {
    return historyFilePathFor(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

QString historyFilePathFor(const QString& stateHome, const QString& home) {
    // A relative value is invalid and ignored, as the base-directory rules say.
    const QString base =
        QDir::isAbsolutePath(stateHome) ? stateHome : home + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/vestrel/history.jsonl"));
}

std::optional<QString> appendHistoryLine(const QString& path, const QByteArray& jsonLine,
                                         qint64 rotateAt) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot make the folder ") + folder;
    rotateIfFull(path, jsonLine.size() + 2, rotateAt);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return file.errorString();
    QByteArray data;
    data.reserve(jsonLine.size() + 2);
    if (!endsInLineEnd(file)) data.append('\n');
    data.append(jsonLine).append('\n');
    if (file.write(data) != data.size()) return file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return std::nullopt;
}

QString HistoryReading::note(const QString& path) const {
    if (!unreadable.isEmpty())
        return QStringLiteral("Part of the history cannot be read: %1").arg(unreadable);
    if (damagedLines == 0) return {};
    return QStringLiteral(
               "The history file %1 is damaged: %2 %3 could not be read and %4 left out.")
        .arg(path)
        .arg(damagedLines)
        .arg(damagedLines == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
        .arg(damagedLines == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

HistoryReading readHistory(const QString& path, qint64 longestLine) {
    HistoryReading reading;
    readOne(path + QStringLiteral(".1"), longestLine, reading);
    readOne(path, longestLine, reading);
    return reading;
}
