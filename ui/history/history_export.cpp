#include "ui/history/history_export.h"

#include "engine/line_escape.h"
#include "engine/report_line_kind.h"

namespace {

struct KindAndPath {
    QString kind;
    QString path;
};

KindAndPath kindAndPath(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    const auto parsed = vestrel::parseReportLine(std::string_view(bytes.data(), bytes.size()));
    if (!parsed) return {{}, line};
    const std::string_view word = vestrel::reportLineWord(parsed->kind);
    return {
        QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())),
        QString::fromUtf8(parsed->subject.data(), static_cast<qsizetype>(parsed->subject.size()))};
}

QString changesText(qint64 changes) {
    return changes == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(changes);
}

// A spreadsheet takes a cell that starts with one of these for a formula.
bool startsFormula(const QString& text) {
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front());
}

}  // namespace

QString escapedLine(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return QString::fromStdString(vestrel::escapeLine(
        std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()))));
}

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

QByteArray historyCsv(const QList<HistoryRecord>& records) {
    QString csv = QStringLiteral("time,kind,path\r\n");
    for (const HistoryRecord& record : records) {
        for (const QString& line : record.lines) {
            const KindAndPath row = kindAndPath(line);
            csv += csvField(record.time) + u',' + csvField(row.kind) + u',' + csvField(row.path) +
                   QStringLiteral("\r\n");
        }
    }
    return csv.toUtf8();
}

QString historyText(const QList<HistoryRecord>& records) {
    QString text;
    for (const HistoryRecord& record : records) {
        QString heading = record.time + QStringLiteral("  ") + changesText(record.changes);
        if (!record.folders.isEmpty())
            heading += QStringLiteral(" in ") + record.folders.join(QStringLiteral(", "));
        text += escapedLine(heading) + u'\n';
        for (const QString& line : record.lines)
            text += QStringLiteral("  ") + escapedLine(line) + u'\n';
        if (record.changes > record.lines.size())
            text +=
                QStringLiteral("  (%1 more not kept)\n").arg(record.changes - record.lines.size());
    }
    return text;
}

QByteArray historyJsonLines(const QList<HistoryRecord>& records) {
    QByteArray lines;
    for (const HistoryRecord& record : records) lines += historyJsonLine(record) + '\n';
    return lines;
}
