/*
 * Loads and stores the calendar preferences in a key-value settings store. View, mode and
 * background use fixed keys; filters and brush project get the workspace suffix appended, so each
 * workspace keeps its own. Reading falls back to the default for each missing or unreadable value,
 * and saving writes only the given changes, one key at a time.
 */
#include "core/calendar/calendar_preferences.hpp"

namespace tallyhour {
namespace {

std::string scoped(std::string_view key, std::string_view workspaceSuffix)
{
  // Plain concatenation: an empty suffix leaves the key unchanged.
  return std::string(key) + std::string(workspaceSuffix);
}

std::string knownView(std::string_view view)
{
  return view == "year" || view == "day" ? std::string(view) : std::string("week");
}

std::optional<std::string> stored(KeyValueStore& settings, const std::string& key)
{
  auto value = settings.get(key);
  // A failed read counts the same as nothing stored.
  return value ? *value : std::nullopt;
}

} // namespace

CalendarPreferences readCalendarPreferences(KeyValueStore& settings, std::string_view workspaceSuffix)
{
  CalendarPreferences preferences;
  if (const auto view = stored(settings, std::string(calendarViewKey)))
    preferences.view = knownView(*view);
  if (const auto filter = stored(settings, scoped(calendarFiltersKey, workspaceSuffix))) {
    // Parsed without exceptions; anything that is not a JSON object, unparsable text included,
    // keeps the default.
    Json parsed = Json::parse(*filter, nullptr, false);
    if (parsed.is_object())
      preferences.filter = std::move(parsed);
  }
  if (const auto brush = stored(settings, scoped(calendarBrushKey, workspaceSuffix)))
    preferences.brushProjectId = *brush;
  // An empty stored mode keeps the "tracking" default.
  if (const auto mode = stored(settings, std::string(calendarModeKey)); mode && !mode->empty())
    preferences.mode = *mode;
  if (const auto background = stored(settings, std::string(calendarBackgroundKey)))
    preferences.background = *background != "off";
  return preferences;
}

[[nodiscard]] Result<void> saveCalendarPreferences(KeyValueStore& settings, std::string_view workspaceSuffix,
                                                   const CalendarPreferenceChanges& changes)
{
  if (changes.view)
    TRY(settings.set(calendarViewKey, knownView(*changes.view)));
  if (changes.filter)
    TRY(settings.set(scoped(calendarFiltersKey, workspaceSuffix), changes.filter->dump()));
  if (changes.brushProjectId)
    TRY(settings.set(scoped(calendarBrushKey, workspaceSuffix), *changes.brushProjectId));
  if (changes.mode)
    TRY(settings.set(calendarModeKey, *changes.mode));
  if (changes.background)
    TRY(settings.set(calendarBackgroundKey, *changes.background ? "on" : "off"));
  return {};
}

} // namespace tallyhour
