#pragma once

#include "core/json/json.hpp"

#include <string>
#include <string_view>
#include <vector>

// The data check's settings as the plugin keeps them: which findings the user dismissed, when the
// panel last ran, the start-up warning and how overlaps are grouped.
namespace tallyhour::consistency_check {

enum class OverlapScope { all, project, activity };
std::string_view name(OverlapScope value);
// `all` for anything but `project` and `activity`.
OverlapScope parseOverlapScope(const Json& value);

struct CheckSettings {
  std::vector<std::string> dismissedIssueIds; // distinct, non-empty, in the order dismissed
  Json lastRunAt = 0;                         // a positive number, else 0
  bool notifyOnStartup = true;
  OverlapScope overlapScope = OverlapScope::all;

  bool isDismissed(std::string_view id) const;
  bool operator==(const CheckSettings&) const = default;
};

// Any stored value becomes valid settings; normalising them again changes nothing.
CheckSettings normaliseSettings(const Json& stored);
// The four keys, written into `settings` with every other member kept.
Json settingsJson(const CheckSettings& settings, const Json& others);

} // namespace tallyhour::consistency_check
