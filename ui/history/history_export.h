#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "ui/history/history_record.h"

// The records as CSV (RFC 4180): a heading "time,kind,path", then one row
// per report line, CR LF after each row; a field holding a comma, a quote or
// a line break is quoted, its quotes doubled. A field that starts with "=",
// "+", "-", "@", TAB or CR gets a "'" in front, so that a spreadsheet shows it
// rather than running it as a formula. UTF-8.
QByteArray historyCsv(const QList<HistoryRecord>& records);
QString csvField(const QString& text);

// The text escaped by escapeLine (engine/line_escape.h), the rule of every
// line-based output.
QString escapedLine(const QString& text);

// `vestrel --history`: each alert as a heading line (time, number of changes,
// folders) and its report lines indented below, oldest first; every line
// escaped.
QString historyText(const QList<HistoryRecord>& records);
// `vestrel --history --json`: one record per line, as the file holds them.
QByteArray historyJsonLines(const QList<HistoryRecord>& records);
