#include "ui/history/history_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <string_view>

#include "engine/alert_records.h"
#include "engine/line_escape.h"

namespace {

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The exact bytes as base64 when the text cannot hold them, else nothing.
QString exactBytes(std::string_view bytes) {
    if (vestrel::isValidUtf8(bytes)) return {};
    return QString::fromStdString(vestrel::base64(bytes));
}

// Appends the text and its exact form (exactBytes), keeping `exact` empty
// while every item is UTF-8.
void appendExactly(QStringList& texts, QStringList& exact, std::string_view bytes,
                   const QString& base64) {
    if (!base64.isEmpty() && exact.isEmpty()) exact = QStringList(texts.size(), QString());
    texts.append(text(bytes));
    if (!exact.isEmpty()) exact.append(base64);
}

QJsonArray exactArray(const QStringList& exact) {
    QJsonArray array;
    for (const QString& item : exact)
        array.append(item.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(item));
    return array;
}

// One item per text, each a base64 string or null; empty for anything else.
QStringList exactList(const QJsonValue& value, qsizetype count) {
    const QJsonArray array = value.toArray();
    if (array.size() != count) return {};
    QStringList result;
    for (const QJsonValue& item : array) result.append(item.toString());
    return result;
}

// What `,"lines_base64":[]` adds to a record's line.
constexpr qint64 kExactMemberSize = 18;

QJsonArray toArray(const QStringList& texts) {
    QJsonArray array;
    for (const QString& item : texts) array.append(item);
    return array;
}

// What the string adds to an array in compact JSON, quotes and escapes included.
qint64 encodedSize(const QString& item) {
    return QJsonDocument(QJsonArray{item}).toJson(QJsonDocument::Compact).size() - 2;
}

// Every item must be a string; nothing otherwise.
std::optional<QStringList> stringList(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QStringList result;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) return std::nullopt;
        result.append(item.toString());
    }
    return result;
}

}  // namespace

QString isoLocalTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

HistoryRecord makeHistoryRecord(const QDateTime& time, const std::vector<std::string>& folders,
                                const vestrel::ReportLines& lines, qint64 lineBudget) {
    HistoryRecord record;
    record.time = isoLocalTime(time);
    for (const std::string& folder : folders)
        appendExactly(record.folders, record.foldersBase64, folder, exactBytes(folder));
    record.changes = static_cast<qint64>(lines.count());
    // Compact JSON writes each string alike wherever it stands, so the line
    // grows by exactly the item and its comma.
    qint64 used = historyJsonLine(record).size();
    for (std::size_t i = 0; i < lines.count(); ++i) {
        const std::string_view line = lines.line(i);
        const QString base64 = exactBytes(line);
        used += encodedSize(text(line)) + (record.lines.isEmpty() ? 0 : 1);
        // The exact forms, once one is needed: the member and a null for each
        // line before, then this line's base64 or null (its comma counted too).
        if (!base64.isEmpty() && record.linesBase64.isEmpty())
            used += kExactMemberSize + 5 * static_cast<qint64>(record.lines.size());
        if (!base64.isEmpty() || !record.linesBase64.isEmpty())
            used += (base64.isEmpty() ? 4 : base64.size() + 2) + 1;
        if (used > lineBudget) break;
        appendExactly(record.lines, record.linesBase64, line, base64);
    }
    return record;
}

QByteArray historyJsonLine(const HistoryRecord& record) {
    QJsonObject object{{QStringLiteral("time"), record.time},
                       {QStringLiteral("folders"), toArray(record.folders)},
                       {QStringLiteral("changes"), record.changes},
                       {QStringLiteral("lines"), toArray(record.lines)}};
    if (!record.foldersBase64.isEmpty())
        object.insert(QStringLiteral("folders_base64"), exactArray(record.foldersBase64));
    if (!record.linesBase64.isEmpty())
        object.insert(QStringLiteral("lines_base64"), exactArray(record.linesBase64));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HistoryRecord> parseHistoryRecord(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue time = object.value(QStringLiteral("time"));
    const auto folders = stringList(object.value(QStringLiteral("folders")));
    const auto lines = stringList(object.value(QStringLiteral("lines")));
    if (!time.isString() || !folders || !lines) return std::nullopt;
    const auto changes = object.value(QStringLiteral("changes")).toInteger(lines->size());
    return HistoryRecord{time.toString(),
                         *folders,
                         std::max<qint64>(changes, lines->size()),
                         *lines,
                         exactList(object.value(QStringLiteral("folders_base64")), folders->size()),
                         exactList(object.value(QStringLiteral("lines_base64")), lines->size())};
}
