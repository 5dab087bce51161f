/*
 * Turns any stored JSON into valid DaySettings and back, and works out the schedule that holds on
 * one date. Reading never fails. Each piece that is missing, of the wrong type or invalid is
 * dropped or replaced by a default, working upward from readRange through readProfileDay and
 * readOverride to readDaySettings. toJson writes every weekday and every override in full, and
 * scheduleOf lays a date's override over its weekday's profile day.
 */
#include "plugins/day-reconstruct/day_settings.hpp"

#include <algorithm>

namespace tallyhour::day_reconstruct {
namespace {

// Written by toJson and not consulted when reading.
constexpr int schemaVersion = 1;

// Returns an empty string when the key is missing or its value is not a string.
std::string textOf(const Json& object, std::string_view key)
{
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string validClockOr(const Json& object, std::string_view key, std::string fallback)
{
  auto text = textOf(object, key);
  return clockMinutes(text) ? text : fallback;
}

std::optional<DayRange> readRange(const Json& item)
{
  if (!item.is_object())
    return std::nullopt;
  // Only the exact text "configured" gives a configured range. Any other or missing source reads
  // as manual.
  DayRange range{.start = textOf(item, "start"),
                 .end = textOf(item, "end"),
                 .label = textOf(item, "label"),
                 .source =
                     textOf(item, "source") == "configured" ? RangeSource::configured : RangeSource::manual};
  const auto start = clockMinutes(range.start);
  const auto end = clockMinutes(range.end);
  // A range with a malformed time, or with an end not after its start, is dropped rather than
  // repaired.
  if (!start || !end || *end <= *start)
    return std::nullopt;
  return range;
}

ProfileDay readProfileDay(const Json& item)
{
  ProfileDay day;
  if (!item.is_object())
    return day;
  const auto active = item.find("active");
  // Only a boolean true makes a day active. Invalid start or end text keeps the defaults 08:00 and
  // 17:00.
  day.active = active != item.end() && active->is_boolean() && active->get<bool>();
  day.start = validClockOr(item, "start", day.start);
  day.end = validClockOr(item, "end", day.end);
  day.breaks = readRanges(item.value("breaks", Json()));
  return day;
}

DayOverride readOverride(const Json& item)
{
  DayOverride day;
  if (!item.is_object())
    return day;
  const auto active = item.find("active");
  // active stays nullopt, following the profile, unless a boolean is stored.
  if (active != item.end() && active->is_boolean())
    day.active = active->get<bool>();
  // Invalid time text becomes empty, which scheduleOf reads as the profile's time.
  day.start = validClockOr(item, "start", "");
  day.end = validClockOr(item, "end", "");
  day.breaks = readRanges(item.value("breaks", Json()));
  // Ignored ranges are sorted and merged on every read. Breaks are only validated.
  day.ignoredRanges = mergedRanges(readRanges(item.value("ignoredRanges", Json())));
  return day;
}

Json rangesJson(const std::vector<DayRange>& ranges)
{
  Json list = Json::array();
  for (const auto& range : ranges)
    list.push_back(toJson(range));
  return list;
}

} // namespace

std::optional<int> clockMinutes(std::string_view text)
{
  // Accepts exactly two digits, a colon and two digits. "9:30" and "09:30:00" are refused.
  if (text.size() != 5 || text[2] != ':')
    return std::nullopt;
  const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1; };
  const int h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4);
  // A minute tens digit above 5 is refused, so "09:60" fails. Hours above 23 fail below, so
  // "24:00" fails too.
  if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0 || m1 > 5)
    return std::nullopt;
  const int hours = h1 * 10 + h2;
  if (hours > 23)
    return std::nullopt;
  // "09:30" gives 9 * 60 + 30 = 570.
  return hours * 60 + m1 * 10 + m2;
}

// The inverse of clockMinutes for 0 to 1439: 570 gives "09:30".
std::string clockText(int minutes)
{
  const int hours = minutes / 60;
  const int rest = minutes % 60;
  std::string text(5, ':');
  text[0] = static_cast<char>('0' + hours / 10);
  text[1] = static_cast<char>('0' + hours % 10);
  text[3] = static_cast<char>('0' + rest / 10);
  text[4] = static_cast<char>('0' + rest % 10);
  return text;
}

std::vector<DayRange> readRanges(const Json& list)
{
  std::vector<DayRange> ranges;
  if (!list.is_array())
    return ranges;
  for (const auto& item : list)
    if (auto range = readRange(item))
      ranges.push_back(std::move(*range));
  return ranges;
}

std::vector<DayRange> mergedRanges(std::vector<DayRange> ranges)
{
  // "HH:MM" texts sort as the times they name.
  std::ranges::stable_sort(ranges, [](const DayRange& a, const DayRange& b) { return a.start < b.start; });
  std::vector<DayRange> merged;
  for (auto& range : ranges) {
    // A range starting exactly at the previous end joins it. 12:00–13:00 and 13:00–14:00 become
    // 12:00–14:00, while a start of 13:01 begins a new range.
    if (merged.empty() || range.start > merged.back().end) {
      merged.push_back(std::move(range));
      continue;
    }
    auto& last = merged.back();
    // The fixed-width texts compare as times, so the later end wins.
    last.end = std::max(last.end, range.end);
    // The merged range keeps the first non-empty label. It is manual if any of its parts is
    // manual.
    if (last.label.empty())
      last.label = range.label;
    if (range.source == RangeSource::manual)
      last.source = RangeSource::manual;
  }
  return merged;
}

DaySettings readDaySettings(const Json& stored)
{
  DaySettings settings;
  if (!stored.is_object())
    return settings;
  const auto profile = stored.find("profile");
  if (profile != stored.end() && profile->is_object())
    for (std::size_t day = 0; day < weekdayKeys.size(); ++day) {
      const auto found = profile->find(weekdayKeys[day]);
      if (found != profile->end())
        settings.profile[day] = readProfileDay(*found);
    }
  const auto overrides = stored.find("dayOverrides");
  if (overrides != stored.end() && overrides->is_object())
    for (const auto& [key, value] : overrides->items())
      if (const auto date = parseLocalDate(key); date && dateText(*date) == key)
        settings.dayOverrides.emplace(key, readOverride(value));
  return settings;
}

Json toJson(const DayRange& range)
{
  return {{"start", range.start},
          {"end", range.end},
          {"label", range.label},
          {"source", range.source == RangeSource::manual ? "manual" : "configured"}};
}

Json toJson(const DaySettings& settings)
{
  Json profile = Json::object();
  for (std::size_t day = 0; day < weekdayKeys.size(); ++day) {
    const auto& entry = settings.profile[day];
    profile[std::string(weekdayKeys[day])] = {{"active", entry.active},
                                              {"start", entry.start},
                                              {"end", entry.end},
                                              {"breaks", rangesJson(entry.breaks)}};
  }
  Json overrides = Json::object();
  for (const auto& [date, day] : settings.dayOverrides) {
    Json item = {{"start", day.start},
                 {"end", day.end},
                 {"breaks", rangesJson(day.breaks)},
                 {"ignoredRanges", rangesJson(day.ignoredRanges)}};
    // The active flag is written only when the override pins it. Leaving it out keeps "as the
    // profile" on the next read.
    if (day.active)
      item["active"] = *day.active;
    overrides[date] = std::move(item);
  }
  return {{"schemaVersion", schemaVersion},
          {"profile", std::move(profile)},
          {"dayOverrides", std::move(overrides)}};
}

DaySchedule scheduleOf(const DaySettings& settings, LocalDate date)
{
  const auto& profile = settings.profile[static_cast<std::size_t>(weekdayOf(date))];
  DaySchedule schedule{
      .active = profile.active, .start = profile.start, .end = profile.end, .breaks = profile.breaks};
  const auto found = settings.dayOverrides.find(dateText(date));
  if (found == settings.dayOverrides.end())
    return schedule;
  const auto& day = found->second;
  schedule.overridden = true;
  // The override's breaks and ignored ranges replace the profile's entirely, even when they are
  // empty.
  schedule.active = day.active.value_or(profile.active);
  if (!day.start.empty())
    schedule.start = day.start;
  if (!day.end.empty())
    schedule.end = day.end;
  schedule.breaks = day.breaks;
  schedule.ignoredRanges = day.ignoredRanges;
  return schedule;
}

DayOverride overrideFromSchedule(const DaySchedule& schedule)
{
  // active is always set here, so a customised date no longer follows later changes to the
  // profile's active flag.
  return DayOverride{.active = schedule.active,
                     .start = schedule.start,
                     .end = schedule.end,
                     .breaks = schedule.breaks,
                     .ignoredRanges = schedule.ignoredRanges};
}

} // namespace tallyhour::day_reconstruct
