#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vestrel {

// The scan interval field: a whole number of seconds, shown right-aligned in
// ten characters and valid from 5 to 600.
inline constexpr std::int32_t kIntervalLow = 5;
inline constexpr std::int32_t kIntervalHigh = 600;
inline constexpr std::int32_t kDefaultInterval = 60;

inline constexpr std::string_view kNotValidMessage = "Value is not valid for this field type";
inline constexpr std::string_view kNotInRangeMessage = "Value is not within required range";

// The value a text sets: blanks around it are ignored, an empty text is 0, and
// anything that is not a whole number (see parseInt32) throws
// Error(kNotValidMessage). The range 5..600 is not checked here.
std::int32_t intervalFromText(std::string_view text);

// The text the field shows for a value: right-aligned in 10 characters.
std::string intervalToText(std::int32_t value);

// Throws Error(kNotInRangeMessage) unless the value lies within 5..600.
void checkIntervalRange(std::int32_t value);

}  // namespace vestrel
