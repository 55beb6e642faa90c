/*
 * Tracks what a growing report has already told and until when it may grow. Each batch of found
 * records is filtered against the keys of everything shown, and what remains is kept as a new
 * store beside the earlier ones. The first lines and the collected report are read from those
 * stores in order.
 */
#include "engine/alert_settling.h"

#include <algorithm>

#include "engine/report_text.h"

namespace vestrel {

AlertSettling::AlertSettling(std::vector<std::string> folders,
                             std::shared_ptr<const ChangeRecords> shown, std::int64_t alertedAt)
    : folders_(std::move(folders)),
      count_(shown->count()),
      alertedAt_(alertedAt),
      lastEvent_(alertedAt) {
    shown_.push_back(std::move(shown));
}

std::int64_t AlertSettling::endsAt() const {
    // An alert at 0 with its last event at 29,000 ends at 30,000, not at 31,000.
    return std::min(lastEvent_ + kSettleQuietMilliseconds, latestEnd());
}

std::string AlertSettling::keyOf(const ChangeRecord& record) {
    // The space ends the slot number, so slot 1 with a line that starts with 2 cannot match slot
    // 12.
    return std::to_string(record.slot) + ' ' + reportLine(record);
}

std::shared_ptr<const ChangeRecords> AlertSettling::added(const ChangeRecords& found) {
    if (keys_.empty())
        for (const auto& records : shown_)
            for (std::size_t i = 0; i < records->count(); ++i) keys_.insert(keyOf(records->at(i)));
    auto fresh = std::make_shared<ChangeRecords>();
    for (std::size_t i = 0; i < found.count(); ++i) {
        const ChangeRecord record = found.at(i);
        // The insertion also catches a record repeated within found itself.
        if (keys_.insert(keyOf(record)).second) fresh->add(record);
    }
    if (fresh->empty()) return nullptr;
    count_ += fresh->count();
    shown_.push_back(fresh);
    return fresh;
}

std::vector<std::string> AlertSettling::firstLines(std::size_t most) const {
    std::vector<std::string> lines;
    for (const auto& records : shown_) {
        const std::vector<std::string> more = firstReportLines(*records, most - lines.size());
        lines.insert(lines.end(), more.begin(), more.end());
        if (lines.size() == most) break;
    }
    return lines;
}

std::shared_ptr<const ChangeRecords> AlertSettling::collected() const {
    if (shown_.size() == 1) return shown_.front();
    auto all = std::make_shared<ChangeRecords>();
    for (const auto& records : shown_) all->addAll(*records);
    return all;
}

}  // namespace vestrel
