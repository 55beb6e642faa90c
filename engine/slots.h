#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vestrel {

// The watched directory slots, five of them.
inline constexpr int kSlotCount = 5;
// The slots' texts exactly as typed, slot 1 first.
using SlotTexts = std::array<std::string, kSlotCount>;

// Blank characters in a slot are backspace, line feed, carriage return and
// space; the TAB is not blank.
bool isBlankChar(char c);
// An empty text, or one made only of blank characters: a slot left unused.
bool isBlank(std::string_view text);

}  // namespace vestrel
