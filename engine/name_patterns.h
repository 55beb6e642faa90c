#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vestrel {

// The names a watch leaves out (the Ignore setting): patterns separated by
// ';', blanks around each ignored, '*' for any run of characters and '?' for
// one, matched against an entry's name without regard to case.
class NamePatterns {
  public:
    NamePatterns() = default;  // leaves nothing out
    explicit NamePatterns(std::string_view setting);

    bool empty() const { return patterns_.empty(); }
    bool matches(std::string_view name) const;

  private:
    std::vector<std::string> patterns_;
};

}  // namespace vestrel
