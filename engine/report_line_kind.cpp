/*
 * Spells report lines and takes stored ones apart again. reportLineWord is the one place here that
 * maps a kind to its word; the line builders and both lookups go through it, so a changed word
 * changes what is written and what can be read back alike.
 */
#include "engine/report_line_kind.h"

#include <array>

namespace vestrel {

namespace {

// reportLineKindOfWord searches this list, so a kind left out of it would have a word that is
// never found again.
constexpr std::array<ReportLineKind, 7> kKinds = {
    ReportLineKind::added,       ReportLineKind::deleted, ReportLineKind::modified,
    ReportLineKind::unreachable, ReportLineKind::notice,  ReportLineKind::renamed,
    ReportLineKind::moved};
// The kinds the history once kept as text lines.
constexpr std::array<ReportLineKind, 5> kTextLineKinds = {
    ReportLineKind::added, ReportLineKind::deleted, ReportLineKind::modified,
    ReportLineKind::unreachable, ReportLineKind::notice};

}  // namespace

std::string_view reportLineWord(ReportLineKind kind) {
    switch (kind) {
        case ReportLineKind::added:
            return "Added";
        case ReportLineKind::deleted:
            return "Deleted";
        case ReportLineKind::modified:
            return "Modified";
        case ReportLineKind::unreachable:
            return "Unreachable";
        case ReportLineKind::notice:
            return "Notice";
        case ReportLineKind::renamed:
            return "Renamed";
        case ReportLineKind::moved:
            return "Moved";
    }
    // Reached for a value outside the enumerators; each named kind returns above.
    return {};
}

std::optional<ReportLineKind> reportLineKindOfWord(std::string_view word) {
    for (ReportLineKind kind : kKinds)
        if (reportLineWord(kind) == word) return kind;
    return std::nullopt;
}

std::string reportLine(ReportLineKind kind, std::string_view path) {
    const std::string_view word = reportLineWord(kind);
    std::string line;
    line.reserve(word.size() + 1 + path.size());
    line.append(word).append(1, ' ').append(path);
    return line;
}

std::string unreachableLine(std::string_view directory, std::string_view reason) {
    std::string subject(directory);
    subject.append(" (").append(reason).append(")");
    return reportLine(ReportLineKind::unreachable, subject);
}

std::string movedLine(ReportLineKind kind, std::string_view from, std::string_view to) {
    std::string line = reportLine(kind, from);
    line.reserve(line.size() + 4 + to.size());
    line.append(" to ").append(to);
    return line;
}

std::optional<ParsedReportLine> parseReportLine(std::string_view line) {
    for (ReportLineKind kind : kTextLineKinds) {
        const std::string_view word = reportLineWord(kind);
        // The length test keeps the index of the blank in range: Added alone is refused, Added
        // with a blank gives an empty subject, and Addedx fails on the blank. The subject is a
        // view into line, so it lives no longer than that text.
        if (line.size() > word.size() && line.substr(0, word.size()) == word &&
            line[word.size()] == ' ')
            return ParsedReportLine{kind, line.substr(word.size() + 1)};
    }
    return std::nullopt;
}

}  // namespace vestrel
