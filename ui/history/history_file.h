#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "ui/history/history_record.h"

// The history of alerts on disk: JSON Lines in one file, which moves to
// "<file>.1" (replacing the one there) when the next record would take it past
// its bound, so that at least the last `rotateAt` bytes are always kept.
constexpr qint64 kHistoryRotateAt = 10 * 1024 * 1024;
// A longer line is damage: no record is ever that long.
constexpr qint64 kHistoryLongestLine = 16 * 1024 * 1024;

// $XDG_STATE_HOME/vestrel/history.jsonl, ~/.local/state when it is not set.
QString historyFilePath();
QString historyFilePathFor(const QString& stateHome, const QString& home);

// Appends the line (without its end) as one line, making the folder when
// missing. A file that does not end in a line end (cut short) gets one first,
// so that the damage never swallows the new record. The reason on failure.
std::optional<QString> appendHistoryLine(const QString& path, const QByteArray& jsonLine,
                                         qint64 rotateAt = kHistoryRotateAt);

struct HistoryReading {
    QList<HistoryRecord> records;  // oldest first
    int damagedLines = 0;          // left out: cut short, not a record, too long
    QString unreadable;            // a file that exists but cannot be opened, with the reason

    // What the reader is told when not everything could be read; empty otherwise.
    QString note(const QString& path) const;
};

// Reads "<path>.1", then path, as far as each is valid: a damaged line is
// counted and left out, the lines after it are read. No file: no records.
HistoryReading readHistory(const QString& path, qint64 longestLine = kHistoryLongestLine);
