/*
 * Turns the interval field's text into a number and back. Parsing and range checking are separate
 * steps, so a parsed value may still lie outside the range until checkIntervalRange has seen it.
 */
#include "engine/interval_text.h"

#include <optional>

#include "engine/error.h"
#include "engine/integer_text.h"

namespace vestrel {

namespace {

constexpr std::size_t kFieldWidth = 10;

std::string_view trimSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::int32_t intervalFromText(std::string_view text) {
    const std::string_view number = trimSpaces(text);
    if (number.empty()) return 0;
    const std::optional<std::int32_t> value = parseInt32(number);
    if (!value) throw Error(std::string(kNotValidMessage));
    return *value;
}

std::string intervalToText(std::int32_t value) {
    std::string digits = std::to_string(value);
    // 60 becomes eight blanks and "60"; -2147483648 has eleven characters and is returned whole,
    // since the subtraction below would wrap for it.
    if (digits.size() >= kFieldWidth) return digits;
    return std::string(kFieldWidth - digits.size(), ' ') + digits;
}

void checkIntervalRange(std::int32_t value) {
    if (value < kIntervalLow || value > kIntervalHigh) throw Error(std::string(kNotInRangeMessage));
}

}  // namespace vestrel
