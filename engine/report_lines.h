#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_report.h"

namespace vestrel {

// The lines of a change report, packed: a report of a million lines is held
// in little more than its characters, and handed on whole rather than copied.
class ReportLines final : public ChangeReport {
  public:
    ReportLines() = default;
    ReportLines(const ReportLines&) = delete;
    ReportLines& operator=(const ReportLines&) = delete;

    void add(const std::string& line) override { append(line); }
    void append(std::string_view line);

    std::size_t count() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    std::string_view line(std::size_t index) const {
        const Span& span = spans_[index];
        return {chunks_[span.chunk].get() + span.offset, span.length};
    }
    // The first lines, at most `most` of them, as texts of their own.
    std::vector<std::string> first(std::size_t most) const;

  private:
    struct Span {
        std::uint32_t chunk;
        std::uint32_t offset;
        std::uint32_t length;
    };

    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t chunkSize_ = 0;
    std::size_t used_ = 0;
    std::vector<Span> spans_;
};

}  // namespace vestrel
