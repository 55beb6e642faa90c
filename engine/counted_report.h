#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/change_report.h"

namespace vestrel {

// Passes every line on to another report, counting them and keeping a copy
// of only the first few: a report of a million lines is not held twice.
class CountedReport : public ChangeReport {
  public:
    CountedReport(ChangeReport& next, std::size_t keep);

    void add(const std::string& line) override;

    std::size_t count() const { return count_; }
    const std::vector<std::string>& firstLines() const { return firstLines_; }

  private:
    ChangeReport& next_;
    std::size_t keep_;
    std::size_t count_ = 0;
    std::vector<std::string> firstLines_;
};

}  // namespace vestrel
