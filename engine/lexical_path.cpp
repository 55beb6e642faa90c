/*
 * Rebuilds a path component by component from its text, leaving out the parts that change nothing.
 */
#include "engine/lexical_path.h"

namespace vestrel {

std::string lexicallyNormal(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::string normal = absolute ? "/" : "";
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (component.empty() || component == ".") continue;
        // The root's own slash already ends the string, so "/x" does not become "//x".
        if (!normal.empty() && normal.back() != '/') normal += '/';
        normal += component;
    }
    if (normal.empty()) return ".";
    return normal;
}

}  // namespace vestrel
