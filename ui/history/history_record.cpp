/*
 * Turns one alert and its change records into a line of compact JSON and back. makeHistoryRecord
 * measures each change through changeJson and keeps as many from the front as fit a byte budget;
 * historyJsonLine then writes the same objects, so the measure holds only while both use
 * changeJson. parseHistoryRecord reads a line through readChangeJson, or through addLegacyLine
 * when it has no array of records. One malformed change record drops its whole line. Text that is
 * not valid UTF-8 travels twice, readable and as base64, and the base64 is preferred on reading.
 */
#include "ui/history/history_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <limits>
#include <string_view>

#include "engine/alert_records.h"
#include "engine/line_escape.h"
#include "engine/report_line_kind.h"

namespace {

using vestrel::ChangeRecord;
using vestrel::EntryState;

// Lossy for bytes that are not UTF-8, so bytesOf cannot undo it for them; putExactly and
// exactArray keep the exact bytes beside it.
QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string bytesOf(const QString& text) {
    // The size is passed on explicitly, so a NUL inside the text does not end the string early.
    const QByteArray utf8 = text.toUtf8();
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

std::optional<std::string> fromBase64(const QString& base64) {
    // Without the abort option Qt skips characters outside the base64 alphabet and would return
    // different bytes as if they were right. A character Latin-1 lacks becomes "?", which is
    // refused as well.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::string(decoded.decoded.constData(),
                       static_cast<std::size_t>(decoded.decoded.size()));
}

// "name" with the text, and "name_base64" with the exact bytes when the text
// cannot hold them.
void putExactly(QJsonObject& object, const QString& name, std::string_view bytes) {
    object.insert(name, text(bytes));
    if (!vestrel::isValidUtf8(bytes))
        object.insert(name + QStringLiteral("_base64"),
                      QString::fromStdString(vestrel::base64(bytes)));
}

// The exact bytes of putExactly; nothing when neither member is readable.
std::optional<std::string> exactly(const QJsonObject& object, const QString& name) {
    const QJsonValue exact = object.value(name + QStringLiteral("_base64"));
    // A base64 member that is there decides alone: when it does not decode, the result is nothing,
    // not the readable text, which would name another file.
    if (exact.isString()) return fromBase64(exact.toString());
    const QJsonValue value = object.value(name);
    if (!value.isString()) return std::nullopt;
    return bytesOf(value.toString());
}

// JSON integers are exact up to 64 signed bits; larger unsigned ones (an
// inode on some file systems) go as decimal text.
QJsonValue unsignedValue(std::uint64_t value) {
    // 9223372036854775807 still goes as a number; 9223372036854775808 goes as the string
    // "9223372036854775808", which unsignedOf reads back.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
        return static_cast<qint64>(value);
    return QString::number(value);
}

std::optional<qint64> integerOf(const QJsonValue& value) {
    // isDouble is true of every JSON number, whole ones included.
    if (!value.isDouble()) return std::nullopt;
    const qint64 integer = value.toInteger();
    // toInteger gives 0 for a number that is no whole 64-bit one, so 1.5 yields 0, which differs
    // from 1.5 and is refused, while a real 0 passes.
    if (static_cast<double>(integer) != value.toDouble()) return std::nullopt;
    return integer;
}

std::optional<std::uint64_t> unsignedOf(const QJsonValue& value) {
    // The counterpart of unsignedValue: text for the values past the signed range, a number for
    // the rest. A negative number is refused here, since the cast would turn -1 into the largest
    // value.
    if (value.isString()) {
        bool ok = false;
        const qulonglong number = value.toString().toULongLong(&ok);
        if (!ok) return std::nullopt;
        return number;
    }
    const auto integer = integerOf(value);
    if (!integer || *integer < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*integer);
}

QJsonObject stateJson(const EntryState& state) {
    const std::string_view type = vestrel::entryTypeWord(state.identity.type);
    return {{QStringLiteral("stamp"), state.stamp},
            {QStringLiteral("size"), unsignedValue(state.size)},
            {QStringLiteral("mtime_ns"), static_cast<qint64>(state.modifiedNanoseconds)},
            {QStringLiteral("type"), text(type)},
            {QStringLiteral("inode"), unsignedValue(state.identity.inode)},
            {QStringLiteral("device"), unsignedValue(state.device)}};
}

std::optional<EntryState> readState(const QJsonObject& object) {
    const auto stamp = integerOf(object.value(QStringLiteral("stamp")));
    const auto size = unsignedOf(object.value(QStringLiteral("size")));
    const auto modified = integerOf(object.value(QStringLiteral("mtime_ns")));
    // A type that is missing or not a string is looked up as the word "unknown"; it does not by
    // itself fail the state, as the other members do.
    const auto type = vestrel::entryTypeOfWord(
        bytesOf(object.value(QStringLiteral("type")).toString(QStringLiteral("unknown"))));
    const auto inode = unsignedOf(object.value(QStringLiteral("inode")));
    const auto device = unsignedOf(object.value(QStringLiteral("device")));
    if (!stamp || !size || !modified || !type || !inode || !device) return std::nullopt;
    return EntryState{
        static_cast<std::int32_t>(*stamp), *size, *modified, {*inode, *type}, *device};
}

// A side that is there must be whole; one that is not is no side.
bool readSide(const QJsonObject& object, const QString& name, std::optional<EntryState>& side) {
    const QJsonValue value = object.value(name);
    // True here means "nothing wrong", not "found": the side stays empty and the caller goes on.
    // Only a side that is present but unreadable gives false.
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isObject()) return false;
    side = readState(value.toObject());
    return side.has_value();
}

QJsonArray textArray(const std::vector<std::string>& items) {
    QJsonArray array;
    for (const std::string& item : items) array.append(text(item));
    return array;
}

// One base64 string per item that is not UTF-8, null for the others; empty
// while every item is UTF-8.
QJsonArray exactArray(const std::vector<std::string>& items) {
    // Checked over the whole list first, because an empty result is what tells historyJsonLine to
    // leave the member out.
    const bool needed = std::any_of(items.begin(), items.end(), [](const std::string& item) {
        return !vestrel::isValidUtf8(item);
    });
    QJsonArray array;
    if (!needed) return array;
    // The nulls keep the indexes aligned with the readable list: for three folders of which only
    // the second is not UTF-8, the array is null, base64, null.
    for (const std::string& item : items)
        array.append(vestrel::isValidUtf8(item)
                         ? QJsonValue(QJsonValue::Null)
                         : QJsonValue(QString::fromStdString(vestrel::base64(item))));
    return array;
}

// The texts as bytes, each taken exactly from its base64 twin where there
// is one; nothing when an item is not a string.
std::optional<std::vector<std::string>> exactList(const QJsonValue& texts,
                                                  const QJsonValue& exact) {
    if (!texts.isArray()) return std::nullopt;
    const QJsonArray items = texts.toArray();
    const QJsonArray exactItems = exact.toArray();
    // The twins are matched by index alone, so a list of another length is ignored as a whole. A
    // missing member reads as an empty array and ends up here too.
    const bool useExact = exactItems.size() == items.size();
    std::vector<std::string> result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isString()) return std::nullopt;
        std::optional<std::string> bytes;
        if (useExact && exactItems[i].isString()) bytes = fromBase64(exactItems[i].toString());
        // Unlike exactly, an item whose base64 does not decode falls back to its readable text, so
        // the list is still read.
        result.push_back(bytes ? *bytes : bytesOf(items[i].toString()));
    }
    return result;
}

// A report line as earlier versions kept it, taken apart again.
void addLegacyLine(std::string_view line, vestrel::ChangeRecords& store) {
    const auto parsed = vestrel::parseReportLine(line);
    // A line that cannot be parsed is skipped and does not fail the record; parseHistoryRecord
    // still counts it if the stored total does.
    if (!parsed) return;
    // The slot was not kept then.
    ChangeRecord record{0, parsed->kind, parsed->subject, {}, std::nullopt, std::nullopt};
    if (parsed->kind == vestrel::ReportLineKind::unreachable) {
        // "<directory> (<reason>)": the reason is the last bracketed part.
        const std::string_view subject = parsed->subject;
        const std::size_t open = subject.rfind(" (");
        // The npos test must come first, as back() is undefined on an empty subject. With " ("
        // found and ")" at the end, the length taken below cannot go under zero.
        if (open != std::string_view::npos && subject.back() == ')') {
            record.path = subject.substr(0, open);
            // For "/srv/x (gone)" the size is 13 and open is 6: the path is the first 6
            // characters, and the reason starts at 8 and runs 13 - 6 - 3 = 4 characters, "gone".
            record.reason = subject.substr(open + 2, subject.size() - open - 3);
        }
    }
    store.add(record);
}

}  // namespace

// Slots count from 0 in memory and from 1 in the file. An unreachable entry gets its reason even
// when empty; for other kinds an empty reason is left out, and readChangeJson takes its absence as
// empty.
QJsonObject changeJson(const ChangeRecord& record) {
    const std::string_view kind = vestrel::reportLineWord(record.kind);
    QJsonObject object{{QStringLiteral("kind"), text(kind)},
                       {QStringLiteral("slot"), record.slot + 1}};
    putExactly(object, QStringLiteral("path"), record.path);
    if (record.kind == vestrel::ReportLineKind::unreachable || !record.reason.empty())
        putExactly(object, QStringLiteral("reason"), record.reason);
    if (!record.newPath.empty()) putExactly(object, QStringLiteral("new_path"), record.newPath);
    if (record.before) object.insert(QStringLiteral("before"), stateJson(*record.before));
    if (record.after) object.insert(QStringLiteral("after"), stateJson(*record.after));
    return object;
}

// Adds to the store only as the last step, so an object that is refused leaves it unchanged.
bool readChangeJson(const QJsonObject& object, vestrel::ChangeRecords& store) {
    const auto kind =
        vestrel::reportLineKindOfWord(bytesOf(object.value(QStringLiteral("kind")).toString()));
    const auto slot = integerOf(object.value(QStringLiteral("slot")));
    const auto path = exactly(object, QStringLiteral("path"));
    const bool hasReason = object.contains(QStringLiteral("reason")) ||
                           object.contains(QStringLiteral("reason_base64"));
    // Absent and unreadable must stay apart: an absent reason is an empty string, which passes the
    // test below, while one of the wrong type is nothing and refuses the change.
    const auto reason = hasReason ? exactly(object, QStringLiteral("reason")) : std::string();
    const bool moved = kind && (*kind == vestrel::ReportLineKind::renamed ||
                                *kind == vestrel::ReportLineKind::moved);
    // Required for a rename or move; for other kinds a "new_path" in the object is ignored.
    const auto newPath = moved ? exactly(object, QStringLiteral("new_path")) : std::string();
    // Checked before the cast to int: 1 to 255 in the file become slots 0 to 254.
    if (!kind || !slot || *slot < 1 || *slot > 255 || !path || !reason || !newPath) return false;
    ChangeRecord record{
        static_cast<int>(*slot - 1), *kind, *path, *reason, std::nullopt, std::nullopt, *newPath};
    if (!readSide(object, QStringLiteral("before"), record.before) ||
        !readSide(object, QStringLiteral("after"), record.after))
        return false;
    store.add(record);
    return true;
}

QString isoLocalTime(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is taken off before dividing and written separately, or both parts would carry it.
    // An offset of -12600 seconds gives 210 minutes, hence "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Keeps an unbroken run from the first change on: the first one that does not fit ends the loop,
// even if a later one is smaller.
HistoryRecord makeHistoryRecord(const QDateTime& time, const std::vector<std::string>& folders,
                                const vestrel::ChangeRecords& records, qint64 lineBudget) {
    HistoryRecord record;
    record.time = isoLocalTime(time);
    record.folders = folders;
    // The full count is set before the line is measured, so that its digits are part of the
    // measure.
    record.changes = static_cast<qint64>(records.count());
    auto kept = std::make_shared<vestrel::ChangeRecords>();
    // Compact JSON writes each object alike wherever it stands, so the line
    // grows by exactly the object and its comma.
    qint64 used = historyJsonLine(record).size();
    for (std::size_t i = 0; i < records.count(); ++i) {
        const ChangeRecord change = records.at(i);
        const QByteArray json =
            QJsonDocument(QJsonArray{changeJson(change)}).toJson(QJsonDocument::Compact);
        // The change is wrapped in an array to be serialised, so 2 takes off the brackets; each
        // change after the first adds a comma. From 100 used, two arrays of 52 bytes lead to 150
        // and then 201.
        used += json.size() - 2 + (kept->empty() ? 0 : 1);
        if (used > lineBudget) break;
        kept->add(change);
    }
    record.records = std::move(kept);
    return record;
}

QByteArray historyJsonLine(const HistoryRecord& record) {
    QJsonArray changes;
    for (std::size_t i = 0; i < record.records->count(); ++i)
        changes.append(changeJson(record.records->at(i)));
    QJsonObject object{{QStringLiteral("time"), record.time},
                       {QStringLiteral("folders"), textArray(record.folders)},
                       {QStringLiteral("changes"), record.changes},
                       {QStringLiteral("records"), changes}};
    // Compact output escapes control characters inside strings, so a folder name with a line break
    // still leaves the record on one line.
    if (const QJsonArray exact = exactArray(record.folders); !exact.isEmpty())
        object.insert(QStringLiteral("folders_base64"), exact);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HistoryRecord> parseHistoryRecord(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue time = object.value(QStringLiteral("time"));
    const auto folders = exactList(object.value(QStringLiteral("folders")),
                                   object.value(QStringLiteral("folders_base64")));
    if (!time.isString() || !folders) return std::nullopt;
    auto records = std::make_shared<vestrel::ChangeRecords>();
    const QJsonValue changes = object.value(QStringLiteral("records"));
    // An array of records wins over "lines". An object with neither is refused, as exactList gives
    // nothing for a missing list.
    if (changes.isArray()) {
        for (const QJsonValue& change : changes.toArray())
            if (!change.isObject() || !readChangeJson(change.toObject(), *records))
                return std::nullopt;
    } else {
        const auto lines = exactList(object.value(QStringLiteral("lines")),
                                     object.value(QStringLiteral("lines_base64")));
        if (!lines) return std::nullopt;
        for (const std::string& text : *lines) addLegacyLine(text, *records);
    }
    const auto count = static_cast<qint64>(records->count());
    const qint64 total = object.value(QStringLiteral("changes")).toInteger(count);
    // The total is never below what was read: 5000 stored with 1200 records stays 5000, and 0
    // stored with 3 records becomes 3. A total that is missing or not whole falls back to the
    // count.
    return HistoryRecord{time.toString(), *folders, std::max(total, count), std::move(records)};
}
