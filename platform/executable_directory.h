#pragma once

#include <string>

namespace vestrel {

// The directory of the running executable's real path, with its final '/'.
// Empty when the system does not tell it.
std::string executableDirectory();

}  // namespace vestrel
