/*
 * Converts the data check's settings between stored JSON and CheckSettings. Anything malformed is
 * replaced with a default, so normaliseSettings accepts any input.
 */
#include "plugins/consistency-check/check_settings.hpp"

#include "core/base/enum_names.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tallyhour::consistency_check {
namespace {

constexpr auto overlapScopeNames = enumNames<OverlapScope>("all", "project", "activity");

// Keeps the non-empty strings of an array in first-seen order and skips other values and repeats.
// ["a", "", "b", "a", 3] gives ["a", "b"], and a non-array gives no ids.
std::vector<std::string> distinctIds(const Json& stored)
{
  std::vector<std::string> ids;
  if (!stored.is_array())
    return ids;
  std::unordered_set<std::string> seen;
  for (const auto& id : stored)
    if (id.is_string() && !id.get_ref<const std::string&>().empty() &&
        seen.insert(id.get<std::string>()).second)
      ids.push_back(id.get<std::string>());
  return ids;
}

} // namespace

std::string_view name(OverlapScope value)
{
  return overlapScopeNames(value);
}

OverlapScope parseOverlapScope(const Json& value)
{
  if (!value.is_string())
    return OverlapScope::all;
  return overlapScopeNames.parse(value.get_ref<const std::string&>()).value_or(OverlapScope::all);
}

bool CheckSettings::isDismissed(std::string_view id) const
{
  return std::ranges::find(dismissedIssueIds, id) != dismissedIssueIds.end();
}

CheckSettings normaliseSettings(const Json& stored)
{
  CheckSettings settings;
  if (!stored.is_object())
    return settings;
  settings.dismissedIssueIds = distinctIds(stored.value("dismissedIssueIds", Json()));
  const auto lastRunAt = stored.value("lastRunAt", Json());
  // NaN, infinities, zero, negatives and non-numbers all leave the default of 0.
  if (lastRunAt.is_number() && std::isfinite(lastRunAt.get<double>()) && lastRunAt.get<double>() > 0)
    settings.lastRunAt = lastRunAt;
  // Only a stored false turns the notice off. A missing key, null or any other value leaves it on.
  settings.notifyOnStartup = stored.value("notifyOnStartup", Json()) != Json(false);
  settings.overlapScope = parseOverlapScope(stored.value("overlapScope", Json()));
  return settings;
}

Json settingsJson(const CheckSettings& settings, const Json& others)
{
  // Starts from the other stored members so that writing the four keys loses none of them. A value
  // that is not an object is replaced.
  Json json = others.is_object() ? others : Json::object();
  json["dismissedIssueIds"] = settings.dismissedIssueIds;
  json["lastRunAt"] = settings.lastRunAt;
  json["notifyOnStartup"] = settings.notifyOnStartup;
  json["overlapScope"] = name(settings.overlapScope);
  return json;
}

} // namespace tallyhour::consistency_check
