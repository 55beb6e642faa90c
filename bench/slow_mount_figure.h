#pragma once

#include <string>

namespace vestrel::bench {

struct SlowMountFigure {
    std::string line;     // "slow-mount 10000 37.5x", or why it could not be measured
    std::string details;  // the times behind it
};

// One tick on a FUSE mirror of 10,000 entries whose every lookup, getattr and
// readdir is answered after the given delay (a share with no attribute
// cache), against the serial listing on the same mount. Needs root and
// /dev/fuse; says why otherwise.
SlowMountFigure slowMountFigure(const std::string& root, int delayMicroseconds);

}  // namespace vestrel::bench
