#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "ui/history/history_record.h"

// The history of alerts on disk: JSON Lines in one file, which moves to
// "<file>.1" (replacing the one there) when the next record would take it past
// its bound, so that at least the last `rotateAt` bytes are always kept.
// Should the move fail, the file keeps only its newest records, in place, so
// that it stays bounded all the same.
constexpr qint64 kHistoryRotateAt = 10 * 1024 * 1024;
// A longer line is damage: no record is ever that long.
constexpr qint64 kHistoryLongestLine = 16 * 1024 * 1024;

// $XDG_STATE_HOME/vestrel/history.jsonl, ~/.local/state when it is not set.
QString historyFilePath();
QString historyFilePathFor(const QString& stateHome, const QString& home);

struct HistoryAppend {
    // Why the record was not written; empty when it was.
    QString failure;
    // Why the file could not move aside at its bound; empty when it did
    // (or did not need to).
    QString rotationFailure;
};

// Appends the line (without its end) as one line, making the folder (0700)
// and the file (0600) when missing. A file that does not end in a line end
// (cut short) gets one first, so that the damage never swallows the new
// record. Anything but a regular file is refused, and never waited on.
HistoryAppend appendHistoryLine(const QString& path, const QByteArray& jsonLine,
                                qint64 rotateAt = kHistoryRotateAt);

struct HistoryReading {
    QList<HistoryRecord> records;  // oldest first
    int damagedLines = 0;          // left out: cut short, not a record, too long
    QString unreadable;            // a file that exists but cannot be read, with the reason
    bool outOfTime = false;        // the reading did not end within its bound

    // What the reader is told when not everything could be read; empty otherwise.
    QString note(const QString& path) const;
};

// Reads "<path>.1", then path, as far as each is valid: a damaged line is
// counted and left out, the lines after it are read. No file: no records.
// Anything but a regular file (a FIFO, a device, a folder) is refused.
HistoryReading readHistory(const QString& path, qint64 longestLine = kHistoryLongestLine);
