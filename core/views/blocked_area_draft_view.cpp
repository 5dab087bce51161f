/*
 * Turns the blocked-area dialog's draft into the draft to show, the area to save and what the
 * dialog may do. readAreaDraft reads the sent fields with defaults, and the stored area named by
 * areaId is looked up. On "open" the draft is replaced from that area or by a fresh one; on
 * "repeat" a weekday may be filled in. The fields are then parsed and checked in a fixed order, so
 * only the first problem is reported.
 */
#include "core/views/blocked_area_draft_view.hpp"

#include "core/base/durations.hpp"
#include "core/calendar/local_date.hpp"
#include "core/entries/duration.hpp"
#include "core/i18n/format.hpp"
#include "core/json/json_values.hpp"
#include "core/views/local_time_fields.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace tallyhour {
namespace {

// A blocked area lasts from one minute to 24 hours in milliseconds, both bounds allowed; checked
// only once the duration parses.
constexpr Time minimumMs = 60'000;
constexpr Time maximumMs = 86'400'000;

struct AreaDraft {
  std::optional<std::string> areaId;
  std::string date;
  std::string time;
  std::string duration;
  std::string label;
  std::string repeat = "never";
  std::set<int> weekdays;
  std::string until;
  bool locked = false;
};

AreaDraft readAreaDraft(const Json& json)
{
  AreaDraft draft;
  draft.areaId = textMember(json, "areaId");
  // An empty areaId counts as none, so no stored area is looked up and the draft echoes null.
  if (draft.areaId && draft.areaId->empty())
    draft.areaId.reset();
  draft.date = textMember(json, "date").value_or("");
  draft.time = textMember(json, "time").value_or("");
  draft.duration = textMember(json, "duration").value_or("");
  draft.label = textMember(json, "label").value_or("");
  const std::string repeat = textMember(json, "repeat").value_or("never");
  if (repeat == "daily" || repeat == "weekdays" || repeat == "weekly")
    draft.repeat = repeat;
  if (json.is_object() && json.contains("weekdays") && json["weekdays"].is_array()) {
    for (const auto& day : json["weekdays"]) {
      // Only integers 0 to 6 are kept; anything else is dropped, and the set removes repeats and
      // keeps the days ordered.
      if (day.is_number_integer() && day.get<int>() >= 0 && day.get<int>() <= 6)
        draft.weekdays.insert(day.get<int>());
    }
  }
  draft.until = textMember(json, "until").value_or("");
  // The type is checked first so the second value() call only ever reads a boolean; any
  // non-boolean locked reads as false.
  draft.locked =
      json.is_object() && json.value("locked", Json(false)).is_boolean() && json.value("locked", false);
  return draft;
}

Json areaDraftJson(const AreaDraft& draft)
{
  return Json{{"areaId", draft.areaId ? Json(*draft.areaId) : Json(nullptr)},
              {"date", draft.date},
              {"time", draft.time},
              {"duration", draft.duration},
              {"label", draft.label},
              {"repeat", draft.repeat},
              {"weekdays", std::vector<int>(draft.weekdays.begin(), draft.weekdays.end())},
              {"until", draft.until},
              {"locked", draft.locked}};
}

AreaDraft fromArea(const BlockedArea& area)
{
  AreaDraft draft{.areaId = area.id,
                  .date = localDateText(area.startTime),
                  .time = localTimeText(area.startTime),
                  .duration = formatDuration(area.durationMs),
                  .label = area.label,
                  .locked = area.locked};
  // Without a repeat rule the draft keeps repeat "never", no weekdays and an empty until.
  if (area.repeat) {
    draft.repeat = std::string(name(area.repeat->freq));
    draft.weekdays.insert(area.repeat->weekdays.begin(), area.repeat->weekdays.end());
    draft.until = area.repeat->until.value_or("");
  }
  return draft;
}

} // namespace

Json blockedAreaFormView(const WorkspaceStore& store, Time now, const Json& json, std::string_view change)
{
  AreaDraft draft = readAreaDraft(json);
  const BlockedArea* stored = nullptr;
  if (draft.areaId) {
    const auto& areas = store.state().blockedAreas;
    const auto found = std::ranges::find(areas, *draft.areaId, &BlockedArea::id);
    stored = found == areas.end() ? nullptr : &*found;
  }
  if (change == "open") {
    if (stored) {
      draft = fromArea(*stored);
    } else {
      // Rounds up to the next full hour of epoch time, e.g. now = 37'200'000 gives 37'200'000 /
      // 3'600'000 = 10, then 11 × 3'600'000 = 39'600'000. The whole draft is replaced, so typed
      // fields and areaId are dropped.
      const Time nextHour = (now / msPerHour + 1) * msPerHour;
      draft = AreaDraft{.date = localDateText(nextHour), .time = localTimeText(nextHour), .duration = "60"};
    }
  }
  // Only right after the repeat kind changed to weekly with no day chosen; an unparseable date
  // leaves the weekdays empty.
  if (change == "repeat" && draft.repeat == "weekly" && draft.weekdays.empty()) {
    if (const auto day = parseLocalDate(draft.date))
      draft.weekdays.insert(weekdayOf(*day));
  }

  const auto startTime = parseLocalDateTime(draft.date, draft.time);
  const auto durationMs = parseDuration(draft.duration);
  const auto until = parseLocalDate(draft.until);
  // An empty until means the series has no end; a non-empty one that does not parse is invalid.
  const bool untilValid = draft.until.empty() || until.has_value();
  std::optional<std::string> problem;
  // The else-if chain keeps only the first problem, so a bad duration hides a bad date and the
  // range check runs only on parsed values.
  if (!durationMs)
    problem = "errors.invalidDuration";
  else if (!startTime || !untilValid)
    problem = "errors.invalidDateTime";
  else if (*durationMs < minimumMs || *durationMs > maximumMs)
    problem = "errors.blockedAreaInvalid";
  else if (draft.repeat != "never" && until && *until < localDateOf(*startTime))
    problem = "errors.blockedAreaEndsBeforeStart";

  Json area = nullptr;
  if (!problem) {
    Json repeat = nullptr;
    if (draft.repeat != "never") {
      repeat = Json{{"freq", draft.repeat},
                    {"weekdays", draft.repeat == "weekly"
                                     ? Json(std::vector<int>(draft.weekdays.begin(), draft.weekdays.end()))
                                     : Json::array()},
                    {"until", draft.until.empty() ? Json(nullptr) : Json(draft.until)}};
    }
    area = Json{{"startTime", *startTime},
                {"durationMs", *durationMs},
                {"label", draft.label},
                {"locked", draft.locked},
                {"repeat", std::move(repeat)}};
  }
  // For a locked stored area, canSave stays true and problem null even with invalid fields, while
  // area may still be null.
  const bool storedLocked = stored && stored->locked;
  return Json{{"draft", areaDraftJson(draft)},
              {"area", std::move(area)},
              {"storedLocked", storedLocked},
              {"series", draft.repeat != "never"},
              // A locked area saves its lock switch alone, whatever the other fields say.
              {"canSave", storedLocked || !problem},
              {"canDelete", stored && !stored->locked},
              {"problem", storedLocked || !problem ? Json(nullptr) : Json(*problem)}};
}

} // namespace tallyhour
