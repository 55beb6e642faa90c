#include "ui/history/history_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <string_view>

namespace {

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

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
    for (const std::string& folder : folders) record.folders.append(text(folder));
    record.changes = static_cast<qint64>(lines.count());
    // Compact JSON writes each string alike wherever it stands, so the line
    // grows by exactly the item and its comma.
    qint64 used = historyJsonLine(record).size();
    for (std::size_t i = 0; i < lines.count(); ++i) {
        const QString line = text(lines.line(i));
        used += encodedSize(line) + (record.lines.isEmpty() ? 0 : 1);
        if (used > lineBudget) break;
        record.lines.append(line);
    }
    return record;
}

QByteArray historyJsonLine(const HistoryRecord& record) {
    const QJsonObject object{{QStringLiteral("time"), record.time},
                             {QStringLiteral("folders"), toArray(record.folders)},
                             {QStringLiteral("changes"), record.changes},
                             {QStringLiteral("lines"), toArray(record.lines)}};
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
    return HistoryRecord{time.toString(), *folders, std::max<qint64>(changes, lines->size()),
                         *lines};
}
