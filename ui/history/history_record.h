#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/change_records.h"

// One alert as the history keeps it: one JSON object on one line of the file,
// its changes as records ("records": kind, slot, path, reason, a rename's
// "new_path", and what each scan knew of the entry). A folder, path or reason that is not valid
// UTF-8 is written readably (U+FFFD for what UTF-8 cannot hold) and exactly, as base64, beside it:
// at the same index of "folders_base64" (null elsewhere; the member is there only when needed), in
// "path_base64", "new_path_base64" or "reason_base64". Records of earlier versions ("lines",
// "lines_base64": the report's text) are read too.
struct HistoryRecord {
    QString time;                      // local time, ISO 8601 with its offset
    std::vector<std::string> folders;  // exact bytes
    qint64 changes = 0;  // records in the report; more than `records` holds when it was cut
    std::shared_ptr<const vestrel::ChangeRecords> records =
        std::make_shared<vestrel::ChangeRecords>();
};

// The longest line a record takes in the file, counted as written (JSON
// writes a control byte as six): records past it are left out, their number
// kept, so that a record stays far below the longest line the reader takes,
// whatever the report's size and names.
constexpr qint64 kHistoryLineBudget = 4 * 1024 * 1024;

// "2026-12-16T14:03:11+01:00".
QString isoLocalTime(const QDateTime& time);

HistoryRecord makeHistoryRecord(const QDateTime& time, const std::vector<std::string>& folders,
                                const vestrel::ChangeRecords& records,
                                qint64 lineBudget = kHistoryLineBudget);

// The record as one line of compact JSON, without the line end.
QByteArray historyJsonLine(const HistoryRecord& record);
// Nothing for a line that is not such a record.
std::optional<HistoryRecord> parseHistoryRecord(const QByteArray& line);

// One change as the history writes it, and back; nothing for an object that
// is not such a change. The texts of the record read back live in `store`.
QJsonObject changeJson(const vestrel::ChangeRecord& record);
bool readChangeJson(const QJsonObject& object, vestrel::ChangeRecords& store);
