/*
 * Reads sign, prefix and digits in that order into an unsigned 64-bit magnitude, and applies the
 * sign only after the range check.
 */
#include "engine/integer_text.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace vestrel {

namespace {

// Drops a hexadecimal prefix, telling whether there was one.
bool takeHexPrefix(std::string_view& text) {
    if (text.starts_with('$')) {
        text.remove_prefix(1);
        return true;
    }
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        return true;
    }
    return false;
}

}  // namespace

std::optional<std::int32_t> parseInt32(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const int base = takeHexPrefix(text) ? 16 : 10;
    // from_chars takes no sign for an unsigned type, so "--5" or "$-5" fail here.
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    // stop short of end means trailing characters, as in "12x"; a lone "-" or "$" leaves the text
    // empty here.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;

    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    // "$FFFFFFFF" is 4294967295 and refused, not wrapped to -1.
    const std::uint64_t limit = negative
                                    ? std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1
                                    : std::uint64_t{std::numeric_limits<std::int32_t>::max()};
    if (magnitude > limit) return std::nullopt;
    // In 64 bits, negating 2147483648 cannot overflow.
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace vestrel
