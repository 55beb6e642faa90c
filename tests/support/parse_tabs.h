#pragma once

#include <string>
#include <string_view>

namespace vestrel {

// An entry line taken apart again, as the tests read one: part 1 is the text
// before the line's first TAB (empty when there is none); any other part is
// the text after it (the whole line when there is none).
std::string parseTabs(std::string_view line, int part);

}  // namespace vestrel
