#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/change_records.h"

namespace vestrel {

// The report's own text for a record, as the window shows it and the
// printout prints it: "Added <path>", "Deleted <path>", "Modified <path>",
// "Unreachable <folder> (<reason>)".
std::string reportLine(const ChangeRecord& record);

// What follows the kind's word and its blank in that line.
std::string reportSubject(const ChangeRecord& record);

// The first report lines, at most `most` of them.
std::vector<std::string> firstReportLines(const ChangeRecords& records, std::size_t most);

}  // namespace vestrel
