/*
 * Turns history records held in memory into CSV, readable text or JSON Lines, keeping their order
 * and no state between calls. Text from the engine arrives as UTF-8 bytes and is converted on the
 * way. CSV cells go through csvField, while the lines of the readable text go through the engine's
 * escapeLine.
 */
#include "ui/history/history_export.h"

#include "engine/line_escape.h"
#include "engine/report_line_kind.h"
#include "engine/report_text.h"

namespace {

QString fromUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString changesText(qint64 changes) {
    return changes == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(changes);
}

// A spreadsheet takes a cell that starts with one of these for a formula.
bool startsFormula(const QString& text) {
    static const QString starts = QStringLiteral("=+-@\t\r");
    // The emptiness test must come first, since front() is not allowed on an empty string.
    return !text.isEmpty() && starts.contains(text.front());
}

}  // namespace

// The string_view points into `bytes`, which therefore has to stay a named variable until
// escapeLine returns.
QString escapedLine(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return QString::fromStdString(vestrel::escapeLine(
        std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()))));
}

// The formula guard runs before the quoting, so its mark ends up inside the quotes: =A1,"x" first
// becomes '=A1,"x" and then "'=A1,""x""". Empty text stays an empty field.
QString csvField(const QString& text) {
    static const QString special = QStringLiteral(",\"\r\n");
    // The quote makes the cell text, as spreadsheets read it; it stays visible.
    const QString cell = startsFormula(text) ? u'\'' + text : text;
    bool quote = false;
    for (const QChar c : cell) quote = quote || special.contains(c);
    if (!quote) return cell;
    QString quoted = cell;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Writes one row for each change line a record holds, repeating the record's time. Folders and the
// number of changes not kept do not appear, and a record without lines gives no row.
QByteArray historyCsv(const QList<HistoryRecord>& records) {
    // A rename's new path goes in a column of its own, after the others.
    QString csv = QStringLiteral("time,kind,path,new_path\r\n");
    for (const HistoryRecord& record : records) {
        for (std::size_t i = 0; i < record.records->count(); ++i) {
            const vestrel::ChangeRecord change = record.records->at(i);
            csv += csvField(record.time) + u',' +
                   csvField(fromUtf8(vestrel::reportLineWord(change.kind))) + u',' +
                   csvField(fromUtf8(vestrel::reportSubject(change))) + u',' +
                   csvField(fromUtf8(change.newPath)) + QStringLiteral("\r\n");
        }
    }
    return csv.toUtf8();
}

QString historyText(const QList<HistoryRecord>& records) {
    QString text;
    for (const HistoryRecord& record : records) {
        std::string heading =
            (record.time + QStringLiteral("  ") + changesText(record.changes)).toStdString();
        // " in " goes before the first folder and ", " before the others, as in "3 changes in /a,
        // /b"; with no folders the heading ends after the count.
        for (std::size_t i = 0; i < record.folders.size(); ++i)
            heading.append(i == 0 ? " in " : ", ").append(record.folders[i]);
        // The line end is added after escaping, so it stays a real one.
        text += fromUtf8(vestrel::escapeLine(heading)) + u'\n';
        const auto kept = static_cast<qint64>(record.records->count());
        for (std::size_t i = 0; i < record.records->count(); ++i)
            text += QStringLiteral("  ") +
                    fromUtf8(vestrel::escapeLine(vestrel::reportLine(record.records->at(i)))) +
                    u'\n';
        // record.changes may exceed the lines held: 120 changes with 100 kept adds "(20 more not
        // kept)".
        if (record.changes > kept)
            text += QStringLiteral("  (%1 more not kept)\n").arg(record.changes - kept);
    }
    return text;
}

QByteArray historyJsonLines(const QList<HistoryRecord>& records) {
    QByteArray lines;
    for (const HistoryRecord& record : records) lines += historyJsonLine(record) + '\n';
    return lines;
}
