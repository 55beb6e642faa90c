#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "engine/report_lines.h"

// One alert as the history keeps it: one JSON object on one line of the file.
struct HistoryRecord {
    QString time;  // local time, ISO 8601 with its offset
    QStringList folders;
    qint64 changes = 0;  // lines in the report; more than `lines` holds when it was cut
    QStringList lines;
};

// The longest line a record takes in the file, counted as written (JSON
// writes a control byte as six): report lines past it are left out, their
// number kept, so that a record stays far below the longest line the reader
// takes, whatever the report's size and names.
constexpr qint64 kHistoryLineBudget = 4 * 1024 * 1024;

// "2026-12-16T14:03:11+01:00".
QString isoLocalTime(const QDateTime& time);

HistoryRecord makeHistoryRecord(const QDateTime& time, const std::vector<std::string>& folders,
                                const vestrel::ReportLines& lines,
                                qint64 lineBudget = kHistoryLineBudget);

// The record as one line of compact JSON, without the line end.
QByteArray historyJsonLine(const HistoryRecord& record);
// Nothing for a line that is not such a record.
std::optional<HistoryRecord> parseHistoryRecord(const QByteArray& line);
