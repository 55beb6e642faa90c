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

}  // namespace vestrel
