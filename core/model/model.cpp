#include "core/model/model.hpp"

namespace tallyhour {

std::string_view stateKeyName(StateKey key)
{
  static constexpr std::string_view names[stateKeyCount] = {
      "version",   "activityScope", "selectedProjectId", "projects", "activities", "entries", "activeTimer",
      "customers", "invoices",      "blockedAreas",      "company",  "settings",   "plugins"};
  return names[static_cast<int>(key)];
}

std::string_view name(ActivityScope value)
{
  switch (value) {
  case ActivityScope::project:
    return "project";
  case ActivityScope::global:
    return "global";
  case ActivityScope::mixed:
    return "mixed";
  }
  return "project";
}

std::string_view name(BudgetUnit value)
{
  return value == BudgetUnit::money ? "money" : "hours";
}
std::string_view name(BudgetPeriod value)
{
  return value == BudgetPeriod::monthly ? "monthly" : "total";
}

std::string_view name(RepeatFrequency value)
{
  switch (value) {
  case RepeatFrequency::daily:
    return "daily";
  case RepeatFrequency::weekdays:
    return "weekdays";
  case RepeatFrequency::weekly:
    return "weekly";
  }
  return "daily";
}

std::string_view name(HeaderClockStyle value)
{
  return value == HeaderClockStyle::digital ? "digital" : "analog";
}
std::string_view name(TimeInputMode value)
{
  return value == TimeInputMode::native ? "native" : "select";
}
std::string_view name(LiveHelpMode value)
{
  return value == LiveHelpMode::detailed ? "detailed" : "compact";
}
std::string_view name(RoundingMode value)
{
  return value == RoundingMode::up ? "up" : "nearest";
}
std::string_view name(Currency value)
{
  return value == Currency::USD ? "USD" : "EUR";
}

} // namespace tallyhour
