#pragma once

#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhour {

// Numbers, money and dates follow en-US conventions in English and de-DE in every other language.
// Halves round away from zero, as users expect from "commercial" rounding.

// `minFractionDigits` and `maxFractionDigits` are clamped to 0..20, the maximum to at least the minimum.
std::string formatNumber(Language language, double value, int minFractionDigits, int maxFractionDigits);

// The amount with the currency's symbol and two decimals: de "1.234,50 €", en "€1,234.50".
std::string formatMoney(Language language, double amount, Currency currency);

// The same for an exact decimal text ("-1234.5"), however many digits it has; "" when it is none.
std::string formatMoneyDecimal(Language language, std::string_view decimal, Currency currency);
// Decimal hours with exactly two decimals: 5,400,000 ms gives de "1,50", en "1.50".
std::string formatHours(Language language, std::int64_t durationMs);

// The medium date of the calendar day `epochMs` falls on in the machine's local time zone:
// de "12.03.2026", en "Mar 12, 2026".
std::string formatDateMedium(Language language, std::int64_t epochMs);

// Day and month of the local day `epochMs` falls on: de "12. März", en "Mar 12".
std::string formatDayMonth(Language language, std::int64_t epochMs);

// The long month name and the year of the local day `epochMs` falls on: de "März 2026", en "March 2026".
std::string formatMonthYear(Language language, std::int64_t epochMs);
// Two-digit day and month of the local day: de "12.03.", en "03/12".
std::string formatDayMonthNumeric(Language language, std::int64_t epochMs);
// The short month name and the two-digit year of the local day: de "März 26", en "Mar 26".
std::string formatMonthShortYear(Language language, std::int64_t epochMs);
// Two-digit hours and minutes of the local time on a 24-hour clock: "14:05", in every language.
std::string formatClock24(Language language, std::int64_t epochMs);
// Hours and minutes of the local time, in the locale's hour cycle: de "14:05", en "2:05 PM".
std::string formatTimeShort(Language language, std::int64_t epochMs);

// A duration as the user types it back: "2:30" when hours and minutes are both non-zero, else the
// whole number of minutes ("120", "45"), and nothing for durations under half a minute.
std::string formatDuration(std::int64_t durationMs);

} // namespace tallyhour
