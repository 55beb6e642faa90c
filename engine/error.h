#pragma once

#include <stdexcept>

namespace vestrel {

// An operation that failed; what() is the text the user sees (without the
// closing full stop, which the error box adds).
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace vestrel
