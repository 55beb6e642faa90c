#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/push_request.h"

namespace vestrel {

// One alert's push as its outbox file keeps it.
struct OutboxEntry {
    std::int64_t createdWallMilliseconds = 0;  // the alert's time: a day later it is given up
    PushRequest request;

    bool operator==(const OutboxEntry&) const = default;
};

// The file's text: a first line "vestrel-push 1", then "Created: <ms>",
// "Url: <url>" and the request's headers as "Name: value" lines, an empty
// line, and the body byte for byte.
std::string outboxFileText(const OutboxEntry& entry);
// Nothing for a text that is not such a file (cut short, another program's).
std::optional<OutboxEntry> parseOutboxFile(std::string_view text);

}  // namespace vestrel
