#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vestrel {

// A whole number as the settings file and the interval field hold it: an
// optional sign, then decimal digits, or hexadecimal ones after "$", "0x" or
// "0X". Nothing else is allowed, blanks included. Empty when the text is no
// such number or the value does not fit a signed 32-bit integer.
std::optional<std::int32_t> parseInt32(std::string_view text);

}  // namespace vestrel
