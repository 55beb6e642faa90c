#pragma once

#include <string_view>

namespace vestrel {

// Writes one line to standard error, escaped by escapeLine (engine/line_escape.h):
// a name in it can neither end the line nor reach the terminal as a command.
void sayOnStandardError(std::string_view line);

}  // namespace vestrel
