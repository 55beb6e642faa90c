/*
 * Cuts a line at its first TAB only, so later TABs stay inside the second part.
 */
#include "tests/support/parse_tabs.h"

namespace vestrel {

std::string parseTabs(std::string_view line, int part) {
    std::size_t tab = line.find('\t');
    if (part == 1)
        return tab == std::string_view::npos ? std::string() : std::string(line.substr(0, tab));
    return tab == std::string_view::npos ? std::string(line) : std::string(line.substr(tab + 1));
}

}  // namespace vestrel
