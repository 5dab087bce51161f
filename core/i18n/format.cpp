/*
 * Formats numbers, money, decimal hours, dates, times and typed-back durations with ICU. English
 * uses the en-US locale and every other language uses de-DE. Formatters live in function-local
 * statics indexed by language, and money formatters are also indexed by currency. Each is built on
 * first use and reused afterwards. Date functions turn the instant into local wall-clock fields
 * with localtime_r and format those fields with formatters set to GMT. ICU failures give an empty
 * string.
 */
#include "core/i18n/format.hpp"

#include "core/base/durations.hpp"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>

namespace tallyhour {
namespace {

namespace number = icu::number;

const icu::Locale& formatLocale(Language language)
{
  static const icu::Locale us("en", "US");
  static const icu::Locale germany("de", "DE");
  // Only Language::en selects en-US; fr, es, it and nl format like German.
  return language == Language::en ? us : germany;
}

number::LocalizedNumberFormatter numberFormatter(Language language)
{
  // ICU's half-up rounds halves away from zero: 0.125 with two decimals gives 0.13, and -0.125
  // gives -0.13.
  return number::NumberFormatter::withLocale(formatLocale(language)).roundingMode(UNUM_ROUND_HALFUP);
}

std::string format(const number::LocalizedNumberFormatter& formatter, double value)
{
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  // The same status passes through both calls; if either fails, the result is an empty string.
  formatter.formatDouble(value, status).toString(status).toUTF8String(out);
  return U_SUCCESS(status) ? out : std::string{};
}

const number::LocalizedNumberFormatter& moneyFormatter(Language language, Currency currency)
{
  static const auto make = [](Language lang, const char16_t* code) {
    UErrorCode status = U_ZERO_ERROR;
    return numberFormatter(lang)
        .unit(icu::CurrencyUnit(code, status))
        .precision(number::Precision::fixedFraction(2));
  };
  // Rows are language (de, en) and columns are currency (EUR, USD), matching the indexing below.
  static const number::LocalizedNumberFormatter formatters[2][2] = {
      {make(Language::de, u"EUR"), make(Language::de, u"USD")},
      {make(Language::en, u"EUR"), make(Language::en, u"USD")},
  };
  return formatters[language == Language::en ? 1 : 0][currency == Currency::USD ? 1 : 0];
}

// Dates and times are taken from the C library's local time, the same source as every other "local
// day" in the core, and then formatted as that wall-clock time in UTC. Letting ICU convert the
// instant would use its own idea of the local zone, which it detects once and caches, so a zone
// change (TZ in tests, a POSIX TZ rule ICU cannot read) could show a different day or hour than the
// rest of the program computes.
std::string formatLocalWallClock(const icu::DateFormat* formatter, std::int64_t epochMs)
{
  // This is floor division: -1500 ms gives -2 s rather than -1 s, so instants before the epoch
  // land on the earlier second. Milliseconds are dropped.
  const auto wholeSeconds = static_cast<std::time_t>(epochMs / 1000 - (epochMs % 1000 < 0 ? 1 : 0));
  std::tm local{};
  // A formatter whose creation failed is null here and gives an empty string, as does a failed
  // conversion.
  if (!formatter || !localtime_r(&wholeSeconds, &local))
    return {};
  using namespace std::chrono;
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted into calendar values.
  const year_month_day day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                           std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  // The local fields are read as if they were UTC. A formatter set to GMT then prints them
  // unchanged.
  const auto wallClock = sys_days{day} + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
  // ICU's UDate is milliseconds since the epoch held in a double.
  const double udate = static_cast<double>(duration_cast<milliseconds>(wallClock.time_since_epoch()).count());
  icu::UnicodeString text;
  formatter->format(udate, text);
  std::string out;
  return text.toUTF8String(out);
}

std::unique_ptr<icu::DateFormat> inUtc(std::unique_ptr<icu::DateFormat> formatter)
{
  if (formatter)
    formatter->adoptTimeZone(icu::TimeZone::getGMT()->clone());
  return formatter;
}

// The locale's own pattern for the fields of a skeleton ("jmm": hours and minutes in the locale's
// hour cycle).
std::unique_ptr<icu::DateFormat> skeletonFormatter(Language language, const char16_t* skeleton)
{
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(formatLocale(language), status));
  if (U_FAILURE(status))
    return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  // ICU constructors return early when the status is already a failure, so the check below also
  // catches a failed getBestPattern.
  auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, formatLocale(language), status);
  if (U_FAILURE(status))
    return nullptr;
  return inUtc(std::move(formatter));
}

} // namespace

std::string formatNumber(Language language, double value, int minFractionDigits, int maxFractionDigits)
{
  // A maximum below the minimum is raised to it: min 3 and max 1 give exactly three digits.
  int minDigits = std::clamp(minFractionDigits, 0, 20);
  int maxDigits = std::clamp(maxFractionDigits, minDigits, 20);
  return format(numberFormatter(language).precision(number::Precision::minMaxFraction(minDigits, maxDigits)),
                value);
}

std::string formatMoney(Language language, double amount, Currency currency)
{
  return format(moneyFormatter(language, currency), amount);
}

std::string formatMoneyDecimal(Language language, std::string_view decimal, Currency currency)
{
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  // The decimal text goes to ICU as digits rather than through a double, so no precision is lost.
  moneyFormatter(language, currency)
      .formatDecimal(icu::StringPiece(decimal.data(), static_cast<std::int32_t>(decimal.size())), status)
      .toString(status)
      .toUTF8String(out);
  return U_SUCCESS(status) ? out : std::string{};
}

std::string formatHours(Language language, std::int64_t durationMs)
{
  static const number::LocalizedNumberFormatter formatters[2] = {
      numberFormatter(Language::de).precision(number::Precision::fixedFraction(2)),
      numberFormatter(Language::en).precision(number::Precision::fixedFraction(2)),
  };
  // 1,000,000 ms is 0.2777… hours, which shows as "0.28".
  return format(formatters[language == Language::en ? 1 : 0],
                static_cast<double>(durationMs) / static_cast<double>(msPerHour));
}

std::string formatDateMedium(Language language, std::int64_t epochMs)
{
  static const auto make = [](Language lang) {
    return std::unique_ptr<icu::DateFormat>(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, formatLocale(lang)));
  };
  // Both formatters are built on first call and shared by every later call.
  static const std::unique_ptr<icu::DateFormat> formatters[2] = {inUtc(make(Language::de)),
                                                                 inUtc(make(Language::en))};
  return formatLocalWallClock(formatters[language == Language::en ? 1 : 0].get(), epochMs);
}

std::string formatDayMonth(Language language, std::int64_t epochMs)
{
  static const std::unique_ptr<icu::DateFormat> formatters[2] = {skeletonFormatter(Language::de, u"MMMd"),
                                                                 skeletonFormatter(Language::en, u"MMMd")};
  return formatLocalWallClock(formatters[language == Language::en ? 1 : 0].get(), epochMs);
}

std::string formatMonthYear(Language language, std::int64_t epochMs)
{
  static const std::unique_ptr<icu::DateFormat> formatters[2] = {skeletonFormatter(Language::de, u"yMMMM"),
                                                                 skeletonFormatter(Language::en, u"yMMMM")};
  return formatLocalWallClock(formatters[language == Language::en ? 1 : 0].get(), epochMs);
}

std::string formatDayMonthNumeric(Language language, std::int64_t epochMs)
{
  static const std::unique_ptr<icu::DateFormat> formatters[2] = {skeletonFormatter(Language::de, u"ddMM"),
                                                                 skeletonFormatter(Language::en, u"ddMM")};
  return formatLocalWallClock(formatters[language == Language::en ? 1 : 0].get(), epochMs);
}

std::string formatMonthShortYear(Language language, std::int64_t epochMs)
{
  static const std::unique_ptr<icu::DateFormat> formatters[2] = {skeletonFormatter(Language::de, u"MMMyy"),
                                                                 skeletonFormatter(Language::en, u"MMMyy")};
  return formatLocalWallClock(formatters[language == Language::en ? 1 : 0].get(), epochMs);
}

std::string formatClock24(Language language, std::int64_t epochMs)
{
  // HH in the skeleton asks for a 24-hour field, so English gets "14:05" rather than a 12-hour
  // time.
  static const std::unique_ptr<icu::DateFormat> formatters[2] = {skeletonFormatter(Language::de, u"HHmm"),
                                                                 skeletonFormatter(Language::en, u"HHmm")};
  return formatLocalWallClock(formatters[language == Language::en ? 1 : 0].get(), epochMs);
}

std::string formatTimeShort(Language language, std::int64_t epochMs)
{
  // j lets the locale choose its preferred hour cycle.
  static const std::unique_ptr<icu::DateFormat> formatters[2] = {skeletonFormatter(Language::de, u"jmm"),
                                                                 skeletonFormatter(Language::en, u"jmm")};
  return formatLocalWallClock(formatters[language == Language::en ? 1 : 0].get(), epochMs);
}

std::string formatDuration(std::int64_t durationMs)
{
  // Anything under half a minute would round to zero minutes, so it gives an empty string.
  if (durationMs < msPerMinute / 2)
    return {};
  // This rounds to the nearest minute, with halves going up: 89.999 s gives 1 and 90 s gives 2.
  const std::int64_t minutes = (durationMs + msPerMinute / 2) / msPerMinute;
  const std::int64_t hours = minutes / 60;
  const std::int64_t rest = minutes % 60;
  // 150 minutes gives "2:30" and 125 gives "2:05"; 120 gives "120" because its remainder is zero,
  // and 45 gives "45".
  if (hours > 0 && rest > 0)
    return std::to_string(hours) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
  return std::to_string(minutes);
}

} // namespace tallyhour
