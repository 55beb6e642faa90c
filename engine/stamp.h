#pragma once

#include <cstdint>
#include <ctime>

namespace vestrel {

// An entry's last-write time as the 32-bit MS-DOS date and time word of its
// local time (year-1980, month, day, hour, minute, seconds/2), read as a
// signed number. Local time is that in force at the moment of the write, so a
// daylight-saving change between two snapshots changes no stamp.
std::int32_t dosStamp(std::time_t lastWrite);

}  // namespace vestrel
