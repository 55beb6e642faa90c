#include "engine/stamp.h"

namespace vestrel {

namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

// A time that the date word cannot hold gets month 0, which no real date has,
// and carries its two-second count modulo 2^28 in the remaining 28 bits: an
// unchanged time keeps its stamp, and any change of less than 17 years shows.
std::int32_t outOfRangeStamp(std::time_t lastWrite) {
    std::time_t steps = lastWrite / 2 - (lastWrite % 2 < 0 ? 1 : 0);
    auto bits = static_cast<std::uint32_t>(static_cast<std::uint64_t>(steps) & 0x0FFFFFFFu);
    std::uint32_t packed = (bits & 0x001FFFFFu) | ((bits >> 21) << 25);
    return static_cast<std::int32_t>(packed);
}

}  // namespace

// localtime_r converts with the offset in force at the write itself. The one
// price: two writes exactly an hour apart inside the repeated autumn hour fall
// into the same local two-second step and so get the same stamp.
std::int32_t dosStamp(std::time_t lastWrite) {
    std::tm local{};
    if (localtime_r(&lastWrite, &local) == nullptr) return outOfRangeStamp(lastWrite);
    int year = local.tm_year + 1900;
    if (year < kFirstYear || year > kLastYear) return outOfRangeStamp(lastWrite);
    std::uint32_t date = (static_cast<std::uint32_t>(year - kFirstYear) << 9) |
                         (static_cast<std::uint32_t>(local.tm_mon + 1) << 5) |
                         static_cast<std::uint32_t>(local.tm_mday);
    std::uint32_t time = (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                         (static_cast<std::uint32_t>(local.tm_min) << 5) |
                         static_cast<std::uint32_t>(local.tm_sec / 2);
    return static_cast<std::int32_t>((date << 16) | time);
}

}  // namespace vestrel
