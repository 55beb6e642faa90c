#include "ui/history/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

constexpr qint64 kChunk = 64 * 1024;

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Missing folders are made for this user alone: the history names files
// of the watched folders.
QString makeFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) == 0 || errno == EEXIST) return {};
    if (errno != ENOENT)
        return QStringLiteral("cannot make the folder %1: %2").arg(folder, reason(errno));
    const QString parent = QFileInfo(folder).path();
    if (parent == folder) return QStringLiteral("cannot make the folder ") + folder;
    if (QString failure = makeFolder(parent); !failure.isEmpty()) return failure;
    if (::mkdir(name.constData(), 0700) == 0 || errno == EEXIST) return {};
    return QStringLiteral("cannot make the folder %1: %2").arg(folder, reason(errno));
}

struct Opened {
    int fd = -1;
    qint64 size = 0;
    int error = 0;    // of the open, when it failed
    QString refusal;  // why the file was not opened; empty when it was
};

// Opened without waiting (a FIFO with nobody at its other end would block an
// ordinary open for good), then anything but a regular file is refused.
Opened openRegular(const QString& path, int flags) {
    Opened opened;
    opened.fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0600);
    if (opened.fd < 0) {
        opened.error = errno;
        opened.refusal = errno == EISDIR ? QStringLiteral("not a regular file") : reason(errno);
        return opened;
    }
    struct stat status {};
    if (::fstat(opened.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        opened.refusal =
            S_ISREG(status.st_mode) ? reason(errno) : QStringLiteral("not a regular file");
        ::close(opened.fd);
        opened.fd = -1;
        return opened;
    }
    // Older copies made the file readable by all: it names files of the
    // watched folders, so this user's own file is narrowed to this user.
    if ((flags & O_ACCMODE) != O_RDONLY && (status.st_mode & 077) != 0 &&
        status.st_uid == ::geteuid())
        ::fchmod(opened.fd, 0600);
    opened.size = status.st_size;
    return opened;
}

bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

bool endsInLineEnd(int fd, qint64 size) {
    char last = '\n';
    return size == 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

// The whole lines among the last `keep` bytes move to the file's start and the
// rest goes. Written over the start before the cut, so that a crash between
// the two leaves the newest records at the file's end all the same.
bool keepNewest(int fd, qint64 size, qint64 keep) {
    QByteArray tail(qMin(size, keep), Qt::Uninitialized);
    if (::pread(fd, tail.data(), static_cast<size_t>(tail.size()), size - tail.size()) !=
        tail.size())
        return false;
    QByteArray kept = tail;
    if (tail.size() < size) {  // the first line is a part of one: it goes
        const qsizetype firstEnd = tail.indexOf('\n');
        kept = firstEnd < 0 ? QByteArray() : tail.mid(firstEnd + 1);
    }
    // Appending would ignore the offset.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0) return false;
    const bool done =
        ::pwrite(fd, kept.constData(), static_cast<size_t>(kept.size()), 0) == kept.size() &&
        ::ftruncate(fd, kept.size()) == 0;
    ::fcntl(fd, F_SETFL, flags);
    return done;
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
    const Opened opened = openRegular(path, O_RDONLY);
    if (opened.error == ENOENT) return;
    if (opened.fd < 0) {
        reading.unreadable = path + QStringLiteral(": ") + opened.refusal;
        return;
    }
    QFile file;
    if (!file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(opened.fd);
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

Opened openForAppending(const QString& path) {
    return openRegular(path, O_RDWR | O_APPEND | O_CREAT);
}

// A full file moves to "<path>.1"; when it cannot, its oldest records go
// instead. Answers the file to append to and why it could not move.
Opened makeRoom(const QString& path, Opened opened, qint64 adding, qint64 rotateAt,
                QString& rotationFailure) {
    if (opened.size == 0 || opened.size + adding <= rotateAt) return opened;
    const QString older = path + QStringLiteral(".1");
    // Replaces the older file in one step.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(older).constData()) == 0) {
        ::close(opened.fd);
        return openForAppending(path);
    }
    rotationFailure = QStringLiteral(
                          "cannot move it to %1 (%2); its oldest records are "
                          "dropped instead")
                          .arg(older, reason(errno));
    if (keepNewest(opened.fd, opened.size, rotateAt / 2)) {
        struct stat status {};
        opened.size = ::fstat(opened.fd, &status) == 0 ? status.st_size : 0;
    }
    return opened;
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

HistoryAppend appendHistoryLine(const QString& path, const QByteArray& jsonLine, qint64 rotateAt) {
    HistoryAppend result;
    result.failure = makeFolder(QFileInfo(path).absolutePath());
    if (!result.failure.isEmpty()) return result;
    Opened opened = openForAppending(path);
    if (opened.fd >= 0)
        opened = makeRoom(path, opened, jsonLine.size() + 2, rotateAt, result.rotationFailure);
    if (opened.fd < 0) {
        result.failure = opened.refusal;
        return result;
    }
    QByteArray data;
    data.reserve(jsonLine.size() + 2);
    if (!endsInLineEnd(opened.fd, opened.size)) data.append('\n');
    data.append(jsonLine).append('\n');
    if (!writeAll(opened.fd, data.constData(), data.size())) {
        result.failure = reason(errno);
        // A part written (the disk is full) would read as a damaged line.
        [[maybe_unused]] const int cut = ::ftruncate(opened.fd, opened.size);
    }
    if (::close(opened.fd) != 0 && result.failure.isEmpty()) result.failure = reason(errno);
    return result;
}

QString HistoryReading::note(const QString& path) const {
    if (outOfTime)
        return QStringLiteral("The history could not be read in time: %1 does not answer.")
            .arg(path);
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
