/*
 * Splits the setting at ';', cuts each pattern into literal and wildcard parts and adds them to
 * one automaton. Literals are folded here and names in matches, so both sides meet in folded form.
 */
#include "engine/name_patterns.h"

#include "engine/case_fold.h"

#include <vector>

namespace vestrel {

namespace {

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Literal runs are folded on their own, so that no folding (a full-width
// asterisk, say) can turn a character of a name into a wildcard.
std::vector<WildcardAutomaton::Part> partsOf(std::string_view pattern) {
    std::vector<WildcardAutomaton::Part> parts;
    while (!pattern.empty()) {
        const auto wildcard = pattern.find_first_of("*?");
        // "a*b" gives "a", star, "b". Without a further wildcard, npos also differs from 0, so the
        // rest becomes the last literal and the loop ends before npos is used as an index.
        if (wildcard != 0) {
            parts.push_back({foldCase(pattern.substr(0, wildcard)), true});
            if (wildcard == std::string_view::npos) break;
        }
        const bool star = pattern[wildcard] == '*';
        // The literal flag matters here: a folded literal may itself read "*" and must not swallow
        // a real star after it.
        const bool afterStar = !parts.empty() && !parts.back().literal && parts.back().text == U"*";
        if (!(star && afterStar)) parts.push_back({star ? U"*" : U"?", false});  // "**" is "*"
        pattern.remove_prefix(wildcard + 1);
    }
    return parts;
}

}  // namespace

NamePatterns::NamePatterns(std::string_view setting) {
    while (true) {
        const auto end = setting.find(';');
        const std::string_view pattern = trimBlanks(setting.substr(0, end));
        if (!pattern.empty()) automaton_.add(partsOf(pattern));
        if (end == std::string_view::npos) break;
        setting.remove_prefix(end + 1);
    }
}

bool NamePatterns::matches(std::string_view name) const {
    if (automaton_.empty()) return false;
    return automaton_.matchesAny(foldCase(name));
}

}  // namespace vestrel
