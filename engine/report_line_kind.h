#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vestrel {

// What one line of a change report tells. The words are the report's own and
// appear nowhere else: the comparison, the notification and the history all
// spell a line through these functions.
// A notice is no change found in a folder but a line of the program's own
// that the history keeps among the alerts (a push given up); its path is the
// whole line.
// A renamed entry kept its identity and state under another name in its slot,
// a moved one went to another slot's folder.
enum class ReportLineKind { added, deleted, modified, unreachable, notice, renamed, moved };

// "Added", "Deleted", "Modified", "Unreachable", "Notice", "Renamed" or
// "Moved".
std::string_view reportLineWord(ReportLineKind kind);

// The kind whose word this is; nothing for another word.
std::optional<ReportLineKind> reportLineKindOfWord(std::string_view word);

// "Added <path>", "Deleted <path>", "Modified <path>".
std::string reportLine(ReportLineKind kind, std::string_view path);
// "Unreachable <directory> (<reason>)".
std::string unreachableLine(std::string_view directory, std::string_view reason);
// "Renamed <from> to <to>", "Moved <from> to <to>".
std::string movedLine(ReportLineKind kind, std::string_view from, std::string_view to);

// A report line taken apart: its kind and what follows the word and its blank
// (for Unreachable, the directory and the reason in brackets as they stand).
// Only for reading what was kept as text: the history's older records.
struct ParsedReportLine {
    ReportLineKind kind;
    std::string_view subject;
};
// Nothing for a line that starts with none of the words. Renamed and Moved
// lines were never kept as text, so they are not among them.
std::optional<ParsedReportLine> parseReportLine(std::string_view line);

}  // namespace vestrel
