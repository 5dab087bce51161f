#pragma once

#include <cstdint>

namespace tallyhour {

// Fixed lengths in milliseconds. A day here is 24 hours of the clock, for spans and offsets within
// one; calendar days are counted by date, never in these.
inline constexpr std::int64_t msPerMinute = 60'000;
inline constexpr std::int64_t msPerHour = 60 * msPerMinute;
inline constexpr std::int64_t msPerDay = 24 * msPerHour;

} // namespace tallyhour
