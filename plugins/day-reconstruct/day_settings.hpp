#pragma once

#include "core/calendar/local_date.hpp"
#include "core/json/json.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plugin's settings: the weekly working-hours profile and the overrides of single days, read
// from whatever is stored (normalised on every read) and written whole.
namespace tallyhour::day_reconstruct {

// A wall-clock time of day as stored, "HH:MM" (24-hour); minutes since midnight.
std::optional<int> clockMinutes(std::string_view text);
std::string clockText(int minutes);

enum class RangeSource { manual, configured };

// A break or an intentionally empty period within a day; end after start.
struct DayRange {
  std::string start;
  std::string end;
  std::string label;
  RangeSource source = RangeSource::manual;

  bool operator==(const DayRange&) const = default;
};

struct ProfileDay {
  bool active = false;
  std::string start = "08:00";
  std::string end = "17:00";
  std::vector<DayRange> breaks;

  bool operator==(const ProfileDay&) const = default;
};

struct DayOverride {
  std::optional<bool> active; // nullopt: as the profile
  std::string start;          // empty: as the profile
  std::string end;
  std::vector<DayRange> breaks;
  std::vector<DayRange> ignoredRanges; // sorted and merged

  bool operator==(const DayOverride&) const = default;
};

inline constexpr std::array<std::string_view, 7> weekdayKeys{"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

struct DaySettings {
  std::array<ProfileDay, 7> profile; // Monday first
  std::map<std::string, DayOverride, std::less<>> dayOverrides;

  bool operator==(const DaySettings&) const = default;
};

// Any stored value gives valid settings; normalising their JSON again gives the same settings.
DaySettings readDaySettings(const Json& stored);
Json toJson(const DaySettings& settings);
Json toJson(const DayRange& range);
std::vector<DayRange> readRanges(const Json& list);
// Sorted by start; a range starting at or before the previous one's end joins it.
std::vector<DayRange> mergedRanges(std::vector<DayRange> ranges);

// What holds on one date: the weekday's profile with the day's override on top.
struct DaySchedule {
  bool active = false;
  std::string start;
  std::string end;
  std::vector<DayRange> breaks;
  std::vector<DayRange> ignoredRanges;
  bool overridden = false;
};
DaySchedule scheduleOf(const DaySettings& settings, LocalDate date);
// The override a date gets when the user starts customising it: its current schedule.
DayOverride overrideFromSchedule(const DaySchedule& schedule);

} // namespace tallyhour::day_reconstruct
