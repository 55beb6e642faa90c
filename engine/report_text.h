#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/change_records.h"

namespace vestrel {

// The report's own text for a record, as the window shows it and the
// printout prints it: "Added <path>", "Deleted <path>", "Modified <path>",
// "Unreachable <folder> (<reason>)", "Renamed <path> to <new path>", "Moved
// <path> to <new path>".
std::string reportLine(const ChangeRecord& record);

// The record's path, with the reason in brackets for Unreachable (what
// follows the kind's word in the line but for a rename's " to <new path>").
std::string reportSubject(const ChangeRecord& record);

// The first report lines, at most `most` of them.
std::vector<std::string> firstReportLines(const ChangeRecords& records, std::size_t most);

}  // namespace vestrel
