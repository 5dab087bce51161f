#pragma once

#include "core/model/model.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace tallyhour {

inline constexpr Time quarterHourMs = 900'000;
inline constexpr double hourMs = 3'600'000;

// A duration rounded to quarter hours: `up` takes every started quarter hour, `nearest` the nearest
// one with halves rounded up. Negative durations count as 0.
Time roundToQuarterHours(Time durationMs, RoundingMode mode);

// Shares `amount` units among items in proportion to their weights by the largest-remainder method:
// each item gets the whole part of its exact share, and the units still missing go one each to the
// items with the largest fractional parts, ties to the earlier item. The shares add up to `amount`
// exactly. Every item gets 0 when the amount is 0 or less or the weights sum to 0 or less; negative
// weights count as 0.
std::vector<std::int64_t> shareLargestRemainder(std::int64_t amount, std::span<const std::int64_t> weights);

} // namespace tallyhour
