#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/change_records.h"

namespace vestrel {

// Opts/PushFormat: what a push's body looks like.
enum class PushFormat {
    ntfy,  // plain text, one report line each, the summary in the headers
    json,  // one JSON object: the alert's time, its count and its records
};
// "json" (letter case aside) is json; anything else, missing included, ntfy.
PushFormat pushFormatFromText(std::string_view text);

// One POST as it is sent and as the outbox keeps it.
struct PushRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type first
    std::string body;

    bool operator==(const PushRequest&) const = default;
};

// An alert's push. ntfy: the report's lines escaped (escapeLine) one a line, with
// "Title: Vestrel: N changes", "Priority: high" and "Tags: warning".
// json: {"time":"<UTC, ISO 8601>","count":N,"records":[...]}, each record as
// alertRecordJsonLine makes it (names exact).
PushRequest alertPush(const std::string& url, PushFormat format, std::int64_t wallMilliseconds,
                      const ChangeRecords& records);

// A sample alert of one line, "Vestrel: test from <host>", sent the same way;
// in the ntfy form that line is also its title.
PushRequest testPush(const std::string& url, PushFormat format, std::int64_t wallMilliseconds,
                     const std::string& host);

// "2026-12-18T05:12:03Z".
std::string utcIsoTime(std::int64_t wallMilliseconds);

}  // namespace vestrel
