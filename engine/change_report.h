#pragma once

#include <string>

namespace vestrel {

// The change report as the comparison sees it: lines are only ever appended.
class ChangeReport {
  public:
    virtual ~ChangeReport() = default;
    // Appends one line at the end of the report.
    virtual void add(const std::string& line) = 0;
};

}  // namespace vestrel
