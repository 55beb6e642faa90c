#include "engine/name_patterns.h"

namespace vestrel {

// Placeholder until the matcher lands: leaves nothing out.
NamePatterns::NamePatterns(std::string_view) {}

bool NamePatterns::matches(std::string_view) const {
    return false;
}

}  // namespace vestrel
