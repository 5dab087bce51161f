/*
 * Checks a weekly working-hours profile, or one date's override, as the user edited it, and saves
 * the profile, the override or the override's removal. minutesOf and dayProblems read the raw JSON
 * rather than normalised settings, so they see times and breaks that readDaySettings would drop.
 * checkProfile gathers the problems of active days only, and saveProfile and saveOverride refuse
 * whenever there is any. Each save copies the desk's settings, replaces one part with its
 * normalised form and hands the whole copy to storeSettings.
 */
#include "plugins/day-reconstruct/day_desk.hpp"

#include <algorithm>

namespace tallyhour::day_reconstruct {
namespace {

// Minutes since midnight of a string member. A value that is no object, lacks the key, holds a
// non-string such as the number 9, or holds text that clockMinutes rejects all give nullopt, so
// each counts as missing.
std::optional<int> minutesOf(const Json& object, std::string_view key)
{
  const auto found = object.is_object() ? object.find(key) : object.end();
  if (!object.is_object() || found == object.end() || !found->is_string())
    return std::nullopt;
  return clockMinutes(found->get_ref<const std::string&>());
}

// The text keys of what is wrong with one working day as edited, each once, in a fixed order.
std::vector<std::string_view> dayProblems(const Json& day)
{
  // Problems keep the order in which they are first found, and a repeated one is kept once: two
  // malformed breaks give a single breakPositive key.
  std::vector<std::string_view> problems;
  const auto add = [&](std::string_view key) {
    if (std::ranges::find(problems, key) == problems.end())
      problems.push_back(key);
  };
  const auto start = minutesOf(day, "start");
  const auto end = minutesOf(day, "end");
  // An end equal to the start, such as 09:00 to 09:00, counts as having no valid hours. Without
  // valid hours, the break-within check below is skipped.
  const bool hours = start && end && *end > *start;
  if (!hours)
    add("dayReconstruct.endAfterStart");
  std::vector<std::pair<int, int>> breaks;
  // A missing or non-array breaks member is read as no breaks.
  const auto list = day.is_object() ? day.value("breaks", Json::array()) : Json::array();
  for (const auto& item : list.is_array() ? list : Json::array()) {
    const auto from = minutesOf(item, "start");
    const auto to = minutesOf(item, "end");
    // A malformed break is reported and then left out of the overlap check.
    if (!from || !to || *to <= *from) {
      add("dayReconstruct.breakPositive");
      continue;
    }
    if (hours && (*from < *start || *to > *end))
      add("dayReconstruct.breakWithin");
    breaks.emplace_back(*from, *to);
  }
  // Once the breaks are sorted by start, only neighbours need comparing. 12:00–13:00 and
  // 12:30–14:00 overlap because 12:30 < 13:00, while 12:00–13:00 and 13:00–14:00 only touch and
  // pass.
  std::ranges::sort(breaks);
  for (std::size_t at = 1; at < breaks.size(); ++at)
    if (breaks[at].first < breaks[at - 1].second)
      add("dayReconstruct.breakOverlap");
  return problems;
}

// Only an object whose active member is true counts, and inactive days are never checked.
bool activeDay(const Json& day)
{
  return day.is_object() && day.value("active", false) == true;
}

} // namespace

ProfileCheck checkProfile(const Json& profile, const I18n& i18n)
{
  ProfileCheck check;
  // byDay is keyed by weekday key and holds each problem of that day once. messages holds each
  // translated text once across all days.
  for (const auto key : weekdayKeys) {
    const auto day = profile.is_object() ? profile.value(std::string(key), Json()) : Json();
    if (!activeDay(day))
      continue;
    for (const auto problem : dayProblems(day)) {
      auto message = i18n.t(problem);
      check.byDay[std::string(key)].push_back(message);
      if (std::ranges::find(check.messages, message) == check.messages.end())
        check.messages.push_back(std::move(message));
    }
  }
  return check;
}

bool mondayCopyable(const Json& profile, const I18n& i18n)
{
  const auto monday = profile.is_object() ? profile.value("mon", Json()) : Json();
  (void)i18n;
  // Monday can be copied only when it is active and has no problem.
  return activeDay(monday) && dayProblems(monday).empty();
}

Json copyMonday(const Json& profile, const I18n& i18n)
{
  // An inactive or invalid Monday leaves the profile exactly as it was given.
  if (!mondayCopyable(profile, i18n))
    return profile;
  Json copied = profile;
  const Json& monday = profile["mon"];
  // Each of Tuesday to Friday is replaced whole, so any other members on those days are dropped.
  // Saturday and Sunday are left untouched.
  for (const auto key : {"tue", "wed", "thu", "fri"})
    copied[key] = {{"active", monday.value("active", false)},
                   {"start", monday.value("start", Json())},
                   {"end", monday.value("end", Json())},
                   {"breaks", monday.value("breaks", Json::array())}};
  return copied;
}

Result<Outcome> DayDesk::saveProfile(const Json& profile)
{
  // Any problem on any active day refuses the whole save, and the settings stay unchanged.
  if (!checkProfile(profile, context_.i18n).messages.empty())
    return std::unexpected(refusal("profileInvalid", "dayReconstruct.profileInvalid"));
  auto settings = settings_;
  // Wrapping the edited profile lets readDaySettings normalise it. An inactive day may still hold
  // invalid times, which fall back to the defaults here.
  settings.profile = readDaySettings({{"profile", profile}}).profile;
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.profileSaved")};
}

Result<Outcome> DayDesk::saveOverride(const Json& dayOverride)
{
  // The day is checked as it will hold: empty times follow the profile.
  Json effective = dayOverride.is_object() ? dayOverride : Json::object();
  // The date's weekday profile supplies the times the override leaves empty, and the active flag
  // when the override has no boolean one.
  const auto& profile = settings_.profile[static_cast<std::size_t>(weekdayOf(day_.date))];
  if (effective.value("start", std::string()).empty())
    effective["start"] = profile.start;
  if (effective.value("end", std::string()).empty())
    effective["end"] = profile.end;
  const bool active = effective.contains("active") && effective["active"].is_boolean()
                          ? effective["active"].get<bool>()
                          : profile.active;
  // An inactive day is saved without checking its times or breaks.
  if (active && !dayProblems(effective).empty())
    return std::unexpected(refusal("profileInvalid", "dayReconstruct.profileInvalid"));
  const auto key = dateText(day_.date);
  auto settings = settings_;
  // The raw override is normalised and stored, not the effective one, so empty times stay empty
  // and keep following the profile.
  settings.dayOverrides[key] = readDaySettings({{"dayOverrides", {{key, dayOverride}}}}).dayOverrides[key];
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.overrideSaved")};
}

Result<Outcome> DayDesk::useProfileAgain()
{
  auto settings = settings_;
  // Erasing is a no-op when the date has no override, and the settings are still stored.
  settings.dayOverrides.erase(dateText(day_.date));
  TRY(storeSettings(std::move(settings)));
  return Outcome{.message = context_.i18n.t("dayReconstruct.profileUsedAgain")};
}

} // namespace tallyhour::day_reconstruct
