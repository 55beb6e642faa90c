/*
 * Checks an address a push may go to and makes the form of it that messages show. Both functions
 * cut the address by hand at its delimiters: first the scheme, then the host part, which ends at
 * the first slash, question mark or hash. Neither keeps state or changes its input.
 */
#include "engine/push_url.h"

namespace vestrel {

namespace {

bool startsWithFolded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) return false;
    }
    return true;
}

// The length of "scheme://", or 0 when the address has none of ours.
std::size_t schemeLength(std::string_view url) {
    if (startsWithFolded(url, "http://")) return 7;
    if (startsWithFolded(url, "https://")) return 8;
    return 0;
}

}  // namespace

std::string pushUrlProblem(std::string_view url) {
    const std::size_t scheme = schemeLength(url);
    if (scheme == 0) return "the address must start with http:// or https://";
    const std::string_view rest = url.substr(scheme);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last @ ends the user-info, so me:pw@host:80 leaves host:80, and a lone me@ leaves
    // nothing and counts as no host.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':') return "the address names no host";
    if (url.find_first_of(" \t\r\n") != std::string_view::npos) return "the address holds a blank";
    return {};
}

std::string shownPushUrl(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    std::string_view rest = url.substr(start);
    rest = rest.substr(0, rest.find_first_of("?#"));
    // The @ is looked for before the first slash alone, so u:p@host/a@b becomes host/a@b and the
    // path keeps its own.
    const std::size_t authorityEnd = rest.find('/');
    const std::size_t at = rest.substr(0, authorityEnd).rfind('@');
    if (at != std::string_view::npos) rest.remove_prefix(at + 1);
    return std::string(url.substr(0, start)) + std::string(rest);
}

}  // namespace vestrel
