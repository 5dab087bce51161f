#pragma once

#include "core/json/json.hpp"
#include "core/storage/settings_store.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// What the calendar remembers in the settings store: the view, the mode and whether items of other
// modes show behind the entries for every workspace, the filters and the brush project per workspace
// (keys carry `workspaceSuffix`: empty for the first workspace, else "@" and its id).
struct CalendarPreferences {
  std::string view = "week";     // `year`, `week` or `day`
  Json filter = Json::object();  // as stored; the views read what still applies
  std::string brushProjectId;    // empty: none
  std::string mode = "tracking"; // as stored; the mode switch falls back when it is no longer offered
  bool background = true;

  bool operator==(const CalendarPreferences&) const = default;
};

// What one save changes; what is missing stays as stored.
struct CalendarPreferenceChanges {
  std::optional<std::string> view;
  std::optional<Json> filter;
  std::optional<std::string> brushProjectId;
  std::optional<std::string> mode;
  std::optional<bool> background;
};

inline constexpr std::string_view calendarViewKey = "tallyhour.week-calendar.view";
inline constexpr std::string_view calendarFiltersKey = "tallyhour.week-calendar.filters";
inline constexpr std::string_view calendarBrushKey = "tallyhour.week-calendar.brush";
inline constexpr std::string_view calendarModeKey = "tallyhour.week-calendar.mode";
inline constexpr std::string_view calendarBackgroundKey = "tallyhour.week-calendar.background";

// Never fails: what cannot be read counts as the default. A stored background of `off` hides the
// background items, any other shows them.
CalendarPreferences readCalendarPreferences(KeyValueStore& settings, std::string_view workspaceSuffix);

// Stores what is given; a view other than `year`, `week` or `day` is stored as `week`, a hidden
// background as `off` and a shown one as `on`.
[[nodiscard]] Result<void> saveCalendarPreferences(KeyValueStore& settings, std::string_view workspaceSuffix,
                                                   const CalendarPreferenceChanges& changes);

} // namespace tallyhour
