/*
 * Counts a line before handing it on, so it stays counted even if next_ throws; next_ must outlive
 * this object.
 */
#include "engine/counted_report.h"

namespace vestrel {

CountedReport::CountedReport(ChangeReport& next, std::size_t keep) : next_(next), keep_(keep) {}

void CountedReport::add(const std::string& line) {
    ++count_;
    if (firstLines_.size() < keep_) firstLines_.push_back(line);
    next_.add(line);
}

}  // namespace vestrel
