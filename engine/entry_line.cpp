/*
 * Builds paths and text lines, reserving the full length up front so that the appends do not
 * reallocate.
 */
#include "engine/entry_line.h"

namespace vestrel {

std::string pathPlusName(std::string_view directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path.append(directory);
    // An empty name leaves a bare prefix: "a" gives "a/", whose length tells callers where names
    // begin.
    if (!directory.empty() && directory.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

std::string entryLine(std::string_view path, std::int32_t stamp) {
    std::string line;
    std::string digits = std::to_string(stamp);
    line.reserve(path.size() + 1 + digits.size());
    line.append(path);
    line.push_back('\t');
    line.append(digits);
    return line;
}

}  // namespace vestrel
