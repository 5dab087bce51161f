#pragma once

#include "core/json/json.hpp"
#include "core/storage/settings_store.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// What the calendar remembers in the settings store: the view for every workspace, the filters and
// the brush project per workspace (keys carry `workspaceSuffix`: empty for the first workspace, else
// "@" and its id).
struct CalendarPreferences {
  std::string view = "week";    // `year`, `week` or `day`
  Json filter = Json::object(); // as stored; the views read what still applies
  std::string brushProjectId;   // empty: none

  bool operator==(const CalendarPreferences&) const = default;
};

inline constexpr std::string_view calendarViewKey = "tallyhour.week-calendar.view";
inline constexpr std::string_view calendarFiltersKey = "tallyhour.week-calendar.filters";
inline constexpr std::string_view calendarBrushKey = "tallyhour.week-calendar.brush";

// Never fails: what cannot be read counts as the default.
CalendarPreferences readCalendarPreferences(KeyValueStore& settings, std::string_view workspaceSuffix);

// Stores what is given; a view other than `year`, `week` or `day` is stored as `week`.
[[nodiscard]] Result<void> saveCalendarPreferences(KeyValueStore& settings, std::string_view workspaceSuffix,
                                                   const std::optional<std::string>& view,
                                                   const std::optional<Json>& filter,
                                                   const std::optional<std::string>& brushProjectId);

} // namespace tallyhour
