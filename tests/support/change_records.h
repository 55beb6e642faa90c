#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_records.h"
#include "engine/report_line_kind.h"
#include "engine/report_text.h"

namespace vestrel::testing {

inline ChangeRecord change(ReportLineKind kind, std::string_view path, int slot = 0) {
    return {slot, kind, path, {}, std::nullopt, std::nullopt};
}

inline std::shared_ptr<ChangeRecords> changes(std::initializer_list<ChangeRecord> records) {
    auto store = std::make_shared<ChangeRecords>();
    for (const ChangeRecord& record : records) store->add(record);
    return store;
}

// Records for report lines as the report spells them, in slot 1 and with no
// sides ("Unreachable <folder> (<reason>)" taken apart).
inline std::shared_ptr<ChangeRecords> changesOfLines(
    std::initializer_list<std::string_view> lines) {
    auto store = std::make_shared<ChangeRecords>();
    for (std::string_view line : lines) {
        const auto parsed = parseReportLine(line);
        if (!parsed) continue;
        std::string_view path = parsed->subject;
        std::string_view reason;
        if (parsed->kind == ReportLineKind::unreachable) {
            const auto open = path.rfind(" (");
            reason = path.substr(open + 2, path.size() - open - 3);
            path = path.substr(0, open);
        }
        store->add({0, parsed->kind, path, reason, std::nullopt, std::nullopt});
    }
    return store;
}

inline std::vector<std::string> reportLinesOf(const ChangeRecords& records) {
    return firstReportLines(records, records.count());
}

// One record of each kind, with names an output must keep whole: a line
// break, an escape sequence, Latin-1 bytes (a rename's new path too), and
// sides with large numbers.
inline std::shared_ptr<ChangeRecords> everyKind() {
    const EntryState before{7, 12, -1'500'000'000, {(1ULL << 63) + 5, EntryType::file}, 2049};
    const EntryState after{9, 4096, 1'700'000'000'123'456'789, {42, EntryType::directory}, 2049};
    return changes({
        {0, ReportLineKind::added, "/w/x\nDeleted /srv/payroll.db", {}, std::nullopt, after},
        {1, ReportLineKind::deleted, "/v/caf\xe9 \x1b[2J", {}, before, std::nullopt},
        {0, ReportLineKind::modified, "/w/a,\"b\"", {}, before, after},
        {4, ReportLineKind::unreachable, "/mnt/\xff (old)/", "no longer mounted", std::nullopt,
         std::nullopt},
        {0, ReportLineKind::renamed, "/w/draft", {}, before, before, "/w/fin\xe9l to x"},
        {2, ReportLineKind::moved, "/u/a\tb", {}, after, after, "/w/a\tb"},
    });
}

}  // namespace vestrel::testing
