/*
 * Turns change records into single JSON lines, building the text by hand. Each path or reason is
 * checked first: valid UTF-8 becomes an escaped string, other bytes become base64 under a
 * different member name, so a reader can tell the two apart. Optional parts are left out rather
 * than written as null.
 */
#include "engine/alert_records.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/line_escape.h"
#include "engine/report_line_kind.h"

namespace vestrel {

namespace {

// `"name":"text"`, or `"name_base64":"..."` for bytes that are not UTF-8.
std::string exactMember(std::string_view name, std::string_view bytes) {
    std::string member = jsonString(name);
    if (isValidUtf8(bytes)) return member + ':' + jsonString(bytes);
    // Inserts before the closing quote, so "path" becomes "path_base64".
    member.insert(member.size() - 1, "_base64");
    return member + ':' + jsonString(base64(bytes));
}

}  // namespace

std::string entryStateJson(const EntryState& state) {
    return "{\"stamp\":" + std::to_string(state.stamp) + ",\"size\":" + std::to_string(state.size) +
           ",\"mtime_ns\":" + std::to_string(state.modifiedNanoseconds) +
           ",\"type\":" + jsonString(entryTypeWord(state.identity.type)) +
           ",\"inode\":" + std::to_string(state.identity.inode) +
           ",\"device\":" + std::to_string(state.device) + '}';
}

std::string alertRecordJsonLine(const ChangeRecord& record) {
    std::string text = "{\"kind\":" + jsonString(reportLineWord(record.kind)) + ',';
    text += exactMember("path", record.path);
    if (record.kind == ReportLineKind::unreachable)
        text += ',' + exactMember("reason", record.reason);
    if (record.kind == ReportLineKind::renamed || record.kind == ReportLineKind::moved)
        text += ',' + exactMember("new_path", record.newPath);
    // Slots count from 0 in the record and from 1 in the output.
    text += ",\"slot\":" + std::to_string(record.slot + 1);
    if (record.before) text += ",\"before\":" + entryStateJson(*record.before);
    if (record.after) text += ",\"after\":" + entryStateJson(*record.after);
    return text + "}\n";
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly pass the
        // control-character test below.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[7];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        unsigned group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0U);
        // A group of count bytes gives count + 1 letters, then padding. "Ma" packs to 0x4D6100,
        // whose first three 6-bit values 19, 22 and 4 give "TWE", and the fourth place becomes
        // "=".
        for (std::size_t i = 0; i < 4; ++i)
            out += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
    return out;
}

}  // namespace vestrel
