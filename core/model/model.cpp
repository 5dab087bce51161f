/*
 * Gives the exact strings that stored workspace documents use for the top-level state keys and for
 * each model enumeration. Each table lists its names in the same order as the enumerators are
 * declared. The name overloads are what normalise.cpp's enumOf compares stored texts against.
 */
#include "core/model/model.hpp"

#include "core/base/enum_names.hpp"

namespace tallyhour {

std::string_view stateKeyName(StateKey key)
{
  // The array has stateKeyCount entries in StateKey's declaration order. The key's integer value
  // indexes it directly, so the two lists must change together.
  static constexpr std::string_view names[stateKeyCount] = {
      "version",   "activityScope", "selectedProjectId", "projects", "activities", "entries", "activeTimer",
      "customers", "invoices",      "blockedAreas",      "company",  "settings",   "plugins"};
  return names[static_cast<int>(key)];
}

namespace {

// Names are given in enumerator declaration order, so each text sits beside the value it stands
// for.
constexpr auto activityScopes = enumNames<ActivityScope>("project", "global", "mixed");
constexpr auto budgetUnits = enumNames<BudgetUnit>("hours", "money");
constexpr auto budgetPeriods = enumNames<BudgetPeriod>("total", "monthly");
constexpr auto repeatFrequencies = enumNames<RepeatFrequency>("daily", "weekdays", "weekly");
constexpr auto headerClockStyles = enumNames<HeaderClockStyle>("analog", "digital");
constexpr auto timeInputModes = enumNames<TimeInputMode>("select", "native");
constexpr auto liveHelpModes = enumNames<LiveHelpMode>("compact", "detailed");
constexpr auto roundingModes = enumNames<RoundingMode>("nearest", "up");
constexpr auto currencies = enumNames<Currency>("EUR", "USD");

} // namespace

std::string_view name(ActivityScope value)
{
  return activityScopes(value);
}
std::string_view name(BudgetUnit value)
{
  return budgetUnits(value);
}
std::string_view name(BudgetPeriod value)
{
  return budgetPeriods(value);
}
std::string_view name(RepeatFrequency value)
{
  return repeatFrequencies(value);
}
std::string_view name(HeaderClockStyle value)
{
  return headerClockStyles(value);
}
std::string_view name(TimeInputMode value)
{
  return timeInputModes(value);
}
std::string_view name(LiveHelpMode value)
{
  return liveHelpModes(value);
}
std::string_view name(RoundingMode value)
{
  return roundingModes(value);
}
std::string_view name(Currency value)
{
  return currencies(value);
}

} // namespace tallyhour
