/*
 * Tests every character; with none to test, all_of is true, so empty is blank.
 */
#include "engine/slots.h"

#include <algorithm>

namespace vestrel {

bool isBlankChar(char c) {
    return c == 8 || c == 10 || c == 13 || c == 32;
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlankChar);
}

}  // namespace vestrel
