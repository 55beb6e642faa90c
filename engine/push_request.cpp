/*
 * Builds the request for an alert or a test message. Both gather their lines in BodyLines, which
 * keeps a plain and a JSON form side by side, and request then picks the form, headers and body by
 * format. The JSON form carries no title.
 */
#include "engine/push_request.h"

#include <chrono>
#include <cstdio>

#include "engine/alert_records.h"
#include "engine/line_escape.h"
#include "engine/report_text.h"

namespace vestrel {

namespace {

// A push's body as made from its lines: ntfy, the report's lines escaped,
// one a line; json, one object each, joined by commas.
struct BodyLines {
    std::size_t count = 0;
    std::string text;
    std::string json;

    void add(const std::string& line, std::string jsonLine) {
        // A trailing LF is dropped so that the objects can be joined by commas inside one array.
        if (!jsonLine.empty() && jsonLine.back() == '\n') jsonLine.pop_back();
        text += escapeLine(line) + '\n';
        // The count is tested before it is raised, so only the first object goes without a comma.
        json += (count++ == 0 ? "" : ",") + jsonLine;
    }
};

PushRequest request(const std::string& url, PushFormat format, std::int64_t wallMilliseconds,
                    const BodyLines& lines, const std::string& title) {
    if (format == PushFormat::json)
        return {url,
                {{"Content-Type", "application/json"}},
                "{\"time\":" + jsonString(utcIsoTime(wallMilliseconds)) + ",\"count\":" +
                    std::to_string(lines.count) + ",\"records\":[" + lines.json + "]}"};
    return {url,
            {{"Content-Type", "text/plain; charset=utf-8"},
             {"Title", title},
             {"Priority", "high"},
             {"Tags", "warning"}},
            lines.text};
}

}  // namespace

PushFormat pushFormatFromText(std::string_view text) {
    if (text.size() != 4) return PushFormat::ntfy;
    // Setting bit 0x20 lowers an ASCII capital: 'J' is 0x4A and becomes 0x6A, 'j'. So "JSON" and
    // "Json" are taken too, and any other text, empty included, means ntfy.
    for (std::size_t i = 0; i < 4; ++i)
        if ((text[i] | 0x20) != "json"[i]) return PushFormat::ntfy;
    return PushFormat::json;
}

PushRequest alertPush(const std::string& url, PushFormat format, std::int64_t wallMilliseconds,
                      const ChangeRecords& records) {
    BodyLines lines;
    for (std::size_t i = 0; i < records.count(); ++i) {
        const ChangeRecord record = records.at(i);
        lines.add(reportLine(record), alertRecordJsonLine(record));
    }
    const std::size_t count = records.count();
    const std::string title =
        "Vestrel: " + std::to_string(count) + (count == 1 ? " change" : " changes");
    return request(url, format, wallMilliseconds, lines, title);
}

PushRequest testPush(const std::string& url, PushFormat format, std::int64_t wallMilliseconds,
                     const std::string& host) {
    const std::string line = "Vestrel: test from " + host;
    BodyLines lines;
    lines.add(line, '{' + std::string("\"line\":") + jsonString(line) + '}');
    // The title becomes a header value, so it is escaped here to keep a line break in the host
    // name out of it; the body's copy is escaped by add.
    return request(url, format, wallMilliseconds, lines, escapeLine(line));
}

std::string utcIsoTime(std::int64_t wallMilliseconds) {
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970: -1 ms becomes -1 s, 1969-12-31T23:59:59Z,
    // where plain division would give 0.
    const sys_seconds seconds =
        floor<std::chrono::seconds>(sys_time<milliseconds>(milliseconds(wallMilliseconds)));
    const sys_days day = floor<days>(seconds);
    const year_month_day date(day);
    // What is left after the whole days is the time of day: 90061 s is day 1 and 3661 s, so
    // 1970-01-02T01:01:01Z.
    const hh_mm_ss time(seconds - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace vestrel
