#pragma once

#include "core/model/model.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// Money is whole cents. Rates, percentages and stored amounts arrive as JSON numbers; each stands
// for the decimal its shortest text spells (42.5, 19, 7.7), every product with them is worked out on
// that exact decimal, and the result is rounded to whole cents once, halves up. No amount is ever
// rounded or summed as a double.
using Cents = std::int64_t;

// Amounts stay below 10^13 currency units: with their cents that is at most 15 digits, which a JSON
// number (a double) holds exactly. Larger amounts are refused (nullopt).
inline constexpr Cents centsLimit = 1'000'000'000'000'000;

// Sums of many amounts and products of an amount with a quantity, which may pass 2^63.
__extension__ using WideCents = __int128;

// round(amount × 100), halves up, for an amount as stored (a total, a rate).
[[nodiscard]] std::optional<Cents> centsOf(double amount);
// The JSON number of an amount: the double whose shortest text is the amount with its cents.
double amountOf(Cents cents);
// The pay for a duration at an hourly rate: durationMs × rate / 3,600,000.
[[nodiscard]] std::optional<Cents> timeAmount(Time durationMs, double hourlyRate);
// A percentage of an amount, such as VAT: amount × percent / 100.
[[nodiscard]] std::optional<Cents> percentOf(Cents amount, double percent);

// round(value × 100), halves up, for a value the user typed: the whole text must be a plain decimal
// (an optional minus, digits, at most one point with digits on at least one side, as "12.9", ".5",
// "-3"). Anything else ("1.2.3", "12.90 €", "0x10", "inf", "1e3") is no number (nullopt), as is a
// value of 10^13 or more.
[[nodiscard]] std::optional<Cents> centsOfText(std::string_view text);
// The same for `places` decimals instead of two: round(value × 10^places), halves up.
[[nodiscard]] std::optional<std::int64_t> unitsOfText(std::string_view text, int places);
// amount × hundredths / 100, halves up: a unit amount times a quantity given in hundredths.
WideCents timesHundredths(Cents amount, std::int64_t hundredths);
// numerator / denominator (denominator > 0), halves up, for quotients of exact integer products
// such as interest (cents × rate in hundredths × days / 3,650,000). Both must stay below 2^125.
WideCents quotientHalfUp(WideCents numerator, WideCents denominator);
// The exact decimal of whole cents, as "-1234.50".
std::string centsText(WideCents cents);

} // namespace tallyhour
