/*
 * Gives a change record its text by choosing the line form its kind calls for, and does the same
 * for the first records of a list.
 */
#include "engine/report_text.h"

#include <algorithm>

namespace vestrel {

std::string reportLine(const ChangeRecord& record) {
    if (record.kind == ReportLineKind::unreachable)
        return unreachableLine(record.path, record.reason);
    if (record.kind == ReportLineKind::notice) return std::string(record.path);
    if (record.kind == ReportLineKind::renamed || record.kind == ReportLineKind::moved)
        return movedLine(record.kind, record.path, record.newPath);
    return vestrel::reportLine(record.kind, record.path);
}

std::string reportSubject(const ChangeRecord& record) {
    std::string subject(record.path);
    if (record.kind == ReportLineKind::unreachable)
        subject.append(" (").append(record.reason).append(")");
    return subject;
}

std::vector<std::string> firstReportLines(const ChangeRecords& records, std::size_t most) {
    std::vector<std::string> lines;
    // Texts are made for the lines asked for alone, so a long list costs no more than most lines;
    // a larger most stops at the count.
    for (std::size_t i = 0; i < std::min(most, records.count()); ++i)
        lines.push_back(reportLine(records.at(i)));
    return lines;
}

}  // namespace vestrel
