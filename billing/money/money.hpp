#pragma once

#include "core/model/model.hpp"

#include <cstdint>
#include <optional>

namespace tallyhour {

// Money is whole cents. Rates, percentages and stored amounts arrive as JSON numbers; each stands
// for the decimal its shortest text spells (42.5, 19, 7.7), every product with them is worked out on
// that exact decimal, and the result is rounded to whole cents once, halves up. No amount is ever
// rounded or summed as a double.
using Cents = std::int64_t;

// Amounts stay below 10^13 currency units: with their cents that is at most 15 digits, which a JSON
// number (a double) holds exactly. Larger amounts are refused (nullopt).
inline constexpr Cents centsLimit = 1'000'000'000'000'000;

// round(amount × 100), halves up, for an amount as stored (a total, a rate).
[[nodiscard]] std::optional<Cents> centsOf(double amount);
// The JSON number of an amount: the double whose shortest text is the amount with its cents.
double amountOf(Cents cents);
// The pay for a duration at an hourly rate: durationMs × rate / 3,600,000.
[[nodiscard]] std::optional<Cents> timeAmount(Time durationMs, double hourlyRate);
// A percentage of an amount, such as VAT: amount × percent / 100.
[[nodiscard]] std::optional<Cents> percentOf(Cents amount, double percent);

} // namespace tallyhour
