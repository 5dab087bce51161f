#pragma once

#include "core/base/durations.hpp"

#include <cstdint>

// Lengths in milliseconds, for writing times in tests as `9 * hour + 30 * minute`.
namespace tallyhour::testing {

inline constexpr std::int64_t second = 1'000;
inline constexpr std::int64_t minute = msPerMinute;
inline constexpr std::int64_t hour = msPerHour;
inline constexpr std::int64_t day = msPerDay;

} // namespace tallyhour::testing
