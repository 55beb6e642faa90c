#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vestrel {

// Joins a directory text and an entry name with exactly one "/": the name
// alone when the directory is empty, no extra "/" when it already ends in one.
std::string pathPlusName(std::string_view directory, std::string_view name);

// The text form of an entry line: path, one TAB, stamp in signed decimal.
std::string entryLine(std::string_view path, std::int32_t stamp);

// Part 1 is the text before the line's first TAB (empty when there is none);
// any other part is the text after it (the whole line when there is none).
std::string parseTabs(std::string_view line, int part);

}  // namespace vestrel
