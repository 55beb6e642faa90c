#pragma once

#include <string>
#include <vector>

namespace vestrel::bench {

// The peak resident set (VmHWM) of this process, in MiB.
double ownPeakMiB();

// Runs this same executable with `arguments` in a child process and answers the
// number that the child prints on its standard output (its own peak, in MiB).
double childPeakMiB(const std::vector<std::string>& arguments);

}  // namespace vestrel::bench
