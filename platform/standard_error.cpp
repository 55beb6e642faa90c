#include "platform/standard_error.h"

#include <cstdio>
#include <string>

#include "engine/line_escape.h"

namespace vestrel {

void sayOnStandardError(std::string_view line) {
    const std::string text = escapeLine(line) + '\n';
    // One write, so that lines of two threads never interleave.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace vestrel
