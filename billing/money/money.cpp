/*
 * Exact money arithmetic in integer cents. Doubles such as rates, percents and amounts become
 * exact decimals through their shortest round-trip text. They are then multiplied in 128 bits with
 * overflow checks and rounded half up to cents once, at the end. Any overflow, and any result at
 * or beyond `centsLimit` in either sign, gives `nullopt`. Decimal text goes the same way, and
 * `centsText` prints wide cents with two places.
 */
#include "billing/money/money.hpp"

#include "core/base/durations.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tallyhour {
namespace {

// Cents times milliseconds times a rate's digits pass 2^63; the products are checked all the same.
__extension__ using Wide = __int128;

// Decimals with more places than this (values below about 10^-13) are not money.
constexpr int maxScale = 30;

// units / 10^scale, exactly.
struct Decimal {
  Wide units = 0;
  int scale = 0;
};

std::optional<Wide> multiplied(Wide a, Wide b)
{
  Wide product = 0;
  // The builtin reports overflow instead of letting the signed product wrap.
  if (__builtin_mul_overflow(a, b, &product))
    return std::nullopt;
  return product;
}

std::optional<Wide> powerOfTen(int exponent)
{
  Wide power = 1;
  // 10^38 still fits in signed 128 bits, and 10^39 gives `nullopt`.
  for (int i = 0; i < exponent; ++i) {
    const auto next = multiplied(power, 10);
    if (!next)
      return std::nullopt;
    power = *next;
  }
  return power;
}

// The decimal a double stands for: its shortest round-trip text ("42.5", "1e+17", "7.7e-05").
std::optional<Decimal> exactDecimal(double value)
{
  if (!std::isfinite(value))
    return std::nullopt;
  char text[64];
  // Without a format, `to_chars` writes the shortest text that reads back to the same double, so
  // 0.1 becomes units 1 at scale 1, not its binary expansion.
  const auto written = std::to_chars(text, text + sizeof text, value);
  if (written.ec != std::errc())
    return std::nullopt;
  const char* at = text;
  const bool negative = *at == '-';
  at += negative ? 1 : 0;
  Decimal decimal;
  bool fraction = false;
  // Digits accumulate into `units`, and only the digits after the point raise the scale. For
  // "7.7e-05" that gives units 77 at scale 1, and the exponent then makes the scale 6, which is
  // 0.000077.
  for (; at != written.ptr && *at != 'e'; ++at) {
    if (*at == '.') {
      fraction = true;
      continue;
    }
    decimal.units = decimal.units * 10 + (*at - '0'); // at most 17 digits
    decimal.scale += fraction ? 1 : 0;
  }
  if (at != written.ptr) {
    int exponent = 0;
    // The `+` after `e` is skipped because `from_chars` does not accept a leading plus.
    if (std::from_chars(at + 1 + (at[1] == '+' ? 1 : 0), written.ptr, exponent).ec != std::errc())
      return std::nullopt;
    decimal.scale -= exponent;
  }
  // A negative scale is folded into the units, so "1e+17" becomes 10^17 at scale 0.
  if (decimal.scale < 0) {
    const auto power = powerOfTen(-decimal.scale);
    const auto units = power ? multiplied(decimal.units, *power) : std::nullopt;
    if (!units)
      return std::nullopt;
    decimal = {*units, 0};
  }
  if (decimal.scale > maxScale)
    return std::nullopt;
  if (negative)
    decimal.units = -decimal.units;
  return decimal;
}

// numerator / denominator (denominator > 0) rounded half up to whole cents: floor(q + 1/2).
std::optional<Cents> roundHalfUp(Wide numerator, Wide denominator)
{
  // floor((2n + d) / 2d) equals floor(n/d + 1/2). For 5/2 that is 12/4 = 3. For -5/2 it is -8/4 =
  // -2, so halves go towards positive infinity.
  const auto twice = multiplied(numerator, 2);
  const auto twiceDenominator = multiplied(denominator, 2);
  if (!twice || !twiceDenominator)
    return std::nullopt;
  Wide sum = 0;
  if (__builtin_add_overflow(*twice, denominator, &sum))
    return std::nullopt;
  Wide quotient = sum / *twiceDenominator;
  // For example, a sum of -3 over 4 truncates to 0 with remainder -3, and the step corrects it to
  // -1.
  if (sum % *twiceDenominator < 0)
    --quotient; // division truncates towards zero; the rounding needs the floor
  if (quotient >= centsLimit || quotient <= -centsLimit)
    return std::nullopt;
  return static_cast<Cents>(quotient);
}

// value × factor / divisor, rounded to cents.
std::optional<Cents> scaled(double value, Wide factor, Wide divisor)
{
  const auto decimal = exactDecimal(value);
  if (!decimal)
    return std::nullopt;
  // value × factor / divisor becomes units × factor / (10^scale × divisor), all in integers.
  const auto numerator = multiplied(decimal->units, factor);
  const auto power = powerOfTen(decimal->scale);
  const auto denominator = power ? multiplied(*power, divisor) : std::nullopt;
  if (!numerator || !denominator)
    return std::nullopt;
  return roundHalfUp(*numerator, *denominator);
}

} // namespace

std::optional<Cents> centsOfText(std::string_view text)
{
  return unitsOfText(text, 2);
}

std::optional<std::int64_t> unitsOfText(std::string_view text, int places)
{
  // Only a leading `-` is accepted, with no `+`, spaces or exponent. "", "-" and "." are refused,
  // while "5." and ".5" are accepted.
  const bool negative = text.starts_with('-');
  text.remove_prefix(negative ? 1 : 0);
  const auto point = text.find('.');
  const auto whole = text.substr(0, point);
  auto fraction = point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (whole.size() + fraction.size() == 0 || fraction.size() > maxScale ||
      !std::ranges::all_of(whole, isDigit) || !std::ranges::all_of(fraction, isDigit))
    return std::nullopt;
  // Trailing zeros are dropped to keep the scale small, so "1.50" reads as units 15 at scale 1.
  while (fraction.ends_with('0'))
    fraction.remove_suffix(1);
  Decimal decimal{.units = 0, .scale = static_cast<int>(fraction.size())};
  for (const char digit : whole) {
    const auto shifted = multiplied(decimal.units, 10);
    // Only the whole part is capped at `centsLimit`. The at most 30 fraction digits rely on the
    // overflow check.
    if (!shifted || *shifted >= centsLimit)
      return std::nullopt; // far beyond any amount; stops before the 128 bits run out
    decimal.units = *shifted + (digit - '0');
  }
  for (const char digit : fraction) {
    const auto shifted = multiplied(decimal.units, 10);
    if (!shifted)
      return std::nullopt;
    decimal.units = *shifted + (digit - '0');
  }
  const auto power = powerOfTen(decimal.scale);
  const auto scale = powerOfTen(places);
  const auto numerator = scale ? multiplied(negative ? -decimal.units : decimal.units, *scale) : std::nullopt;
  if (!power || !numerator)
    return std::nullopt;
  // For "12.345" at 2 places, the numerator is 12345 × 100 = 1,234,500 and the denominator is
  // 1000. That is 1234.5, which rounds to 1235 cents.
  return roundHalfUp(*numerator, *power);
}

WideCents timesHundredths(Cents amount, std::int64_t hundredths)
{
  // The amount times hundredths over 100, rounded half up with the same floor trick. For example,
  // 1000 × 1950 gives (3,900,000 + 100) / 200 = 19500.
  const Wide twice = Wide{amount} * hundredths * 2 + 100; // below 2^127 for any two 64-bit factors
  return twice / 200 - (twice % 200 < 0 ? 1 : 0);
}

WideCents quotientHalfUp(WideCents numerator, WideCents denominator)
{
  // The same half-up rounding as `roundHalfUp`, for a positive denominator, but without overflow
  // checks or the cents limit.
  const Wide twiceDenominator = denominator * 2;
  const Wide sum = numerator * 2 + denominator;
  return sum / twiceDenominator - (sum % twiceDenominator < 0 ? 1 : 0);
}

std::string centsText(WideCents cents)
{
  const bool negative = cents < 0;
  auto magnitude = static_cast<unsigned __int128>(negative ? -cents : cents);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0 || digits.size() < 3);
  digits.insert(digits.end() - 2, '.');
  return negative ? "-" + digits : digits;
}

std::optional<Cents> centsOf(double amount)
{
  // For example, 19.99 reads as units 1999 at scale 2, which gives 1999 × 100 / 100 = 1999 cents.
  return scaled(amount, 100, 1);
}

double amountOf(Cents cents)
{
  // One correctly rounded division: the double nearest to the decimal, which prints as it.
  return static_cast<double>(cents) / 100;
}

std::optional<Cents> timeAmount(Time durationMs, double hourlyRate)
{
  // The rate is multiplied by the whole duration before the single rounding, so no per-hour or
  // per-entry rounding creeps in.
  return scaled(hourlyRate, Wide{durationMs} * 100, msPerHour);
}

std::optional<Cents> percentOf(Cents amount, double percent)
{
  // The percent is applied to the cents and divided by 100. For example, 19 % of 12000 cents gives
  // 2280.
  return scaled(percent, amount, 100);
}

} // namespace tallyhour
