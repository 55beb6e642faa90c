#pragma once

#include <string>
#include <string_view>

namespace vestrel {

// The one rule by which a name goes into a line of text output (the alert
// command's input, `--history`, standard error): whatever the bytes, the
// result is one line of valid UTF-8 that cannot move a terminal's cursor or
// talk to it, and the original bytes can be read back from it.
//   - a backslash becomes "\\";
//   - LF, CR and TAB become "\n", "\r" and "\t";
//   - every other byte of a control character (U+0000-U+001F, U+007F,
//     U+0080-U+009F), of a line or paragraph separator (U+2028, U+2029) and
//     every byte that is not part of valid UTF-8 becomes "\xHH", two
//     lowercase hexadecimal digits;
//   - everything else stays as it is.
std::string escapeLine(std::string_view text);

// Whether the text is valid UTF-8 (no overlong form, surrogate or code point
// beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace vestrel
