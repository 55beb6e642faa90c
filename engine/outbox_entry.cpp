/*
 * Writes a push as a head of lines, an empty line and the body, and reads it back strictly. Values
 * are written as they are, so the address and headers must hold no line feed for a file to read
 * back as the same entry.
 */
#include "engine/outbox_entry.h"

#include <charconv>
#include <utility>

namespace vestrel {

namespace {

constexpr std::string_view kFirstLine = "vestrel-push 1";

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "12x" is refused by the end
    // check; an empty or overflowing number is refused by the error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string outboxFileText(const OutboxEntry& entry) {
    std::string text(kFirstLine);
    text += "\nCreated: " + std::to_string(entry.createdWallMilliseconds) + '\n';
    text += "Url: " + entry.request.url + '\n';
    for (const auto& [name, value] : entry.request.headers) text += name + ": " + value + '\n';
    return text + '\n' + entry.request.body;
}

std::optional<OutboxEntry> parseOutboxFile(std::string_view text) {
    // Only the first empty line divides the file, so the body may hold empty lines of its own.
    const std::size_t headEnd = text.find("\n\n");
    if (headEnd == std::string_view::npos) return std::nullopt;
    // Keeping the last line's LF means each head line ends in one, so the search in the loop finds
    // it.
    std::string_view head = text.substr(0, headEnd + 1);
    OutboxEntry entry;
    entry.request.body = std::string(text.substr(headEnd + 2));
    bool first = true, created = false;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 1);
        if (std::exchange(first, false)) {
            if (line != kFirstLine) return std::nullopt;
            continue;
        }
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        const std::string_view name = line.substr(0, colon), value = line.substr(colon + 2);
        if (name == "Created") {
            const auto ms = wholeNumber(value);
            if (!ms) return std::nullopt;
            entry.createdWallMilliseconds = *ms;
            created = true;
        } else if (name == "Url") {
            entry.request.url = std::string(value);
        } else {
            entry.request.headers.emplace_back(name, value);
        }
    }
    // A flag tells a missing Created line from a time of 0.
    if (!created || entry.request.url.empty()) return std::nullopt;
    return entry;
}

}  // namespace vestrel
