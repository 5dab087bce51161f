#include "core/views/calendar_view.hpp"

#include "core/base/text.hpp"
#include "core/calendar/calendar_actions.hpp"
#include "core/calendar/calendar_drag.hpp"
#include "core/calendar/day_layout.hpp"
#include "core/calendar/day_load.hpp"
#include "core/calendar/occurrences.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace tallyhour {
namespace {

constexpr int scrollLeadMinutes = 30;

// The hue a project colour is drawn in; green for a project without colour.
int projectHue(const std::optional<std::string>& color)
{
  static constexpr std::array<std::pair<std::string_view, int>, 8> hues{{{"red", 0},
                                                                         {"orange", 30},
                                                                         {"yellow", 60},
                                                                         {"green", 140},
                                                                         {"teal", 180},
                                                                         {"blue", 210},
                                                                         {"purple", 270},
                                                                         {"pink", 330}}};
  for (const auto& [name, hue] : hues) {
    if (color && *color == name)
      return hue;
  }
  return 140;
}

// The wall-clock minute a segment edge is drawn at on its day: 1440 for the midnight that ends it.
int gridMinute(const CalendarDays& days, int day, Time instant)
{
  if (instant >= days.dayEnd(day))
    return minutesPerDay;
  if (instant <= days.dayStart(day))
    return 0;
  const LocalClock clock = localClockOf(instant);
  return clock.hour * 60 + clock.minute;
}

struct ShownEntry {
  const TimeEntry* entry = nullptr; // nullptr for the live row
  EntryRow row;
};

Json choice(std::string_view value, std::string_view label)
{
  return Json{{"value", value}, {"label", label}};
}

template <class Record> std::vector<const Record*> byName(const auto& list, Language language, auto keep)
{
  std::vector<const Record*> records;
  for (const Record& record : list) {
    if (keep(record))
      records.push_back(&record);
  }
  std::stable_sort(records.begin(), records.end(), [language](const Record* a, const Record* b) {
    return collate(language, a->name, b->name) < 0;
  });
  return records;
}

Json filterChoices(const WorkspaceState& state, const I18n& i18n)
{
  Json customers = Json::array(
      {choice("all", i18n.t("calendar.allCustomers")), choice("none", i18n.t("calendar.noCustomer"))});
  for (const Customer* customer :
       byName<Customer>(state.customers, i18n.language(), [](const auto&) { return true; }))
    customers.push_back(choice(customer->id, customer->name));
  Json projects = Json::array({choice("all", i18n.t("calendar.allProjects"))});
  for (const Project* project :
       byName<Project>(state.projects, i18n.language(), [](const auto&) { return true; }))
    projects.push_back(choice(project->id, project->name));
  return Json{{"customers", std::move(customers)}, {"projects", std::move(projects)}};
}

// The brush menu: the projects that take new entries, grouped by customer (those without one first).
Json brushChoices(const WorkspaceState& state, const RecordLookup& lookup, const I18n& i18n)
{
  Json groups = Json::array();
  const auto projects = byName<Project>(state.projects, i18n.language(),
                                        [](const Project& project) { return !project.archived; });
  const auto group = [&](const Customer* customer) {
    Json items = Json::array();
    for (const Project* project : projects) {
      if (lookup.customerOf(project) == customer)
        items.push_back(choice(project->id, project->name));
    }
    if (!items.empty())
      groups.push_back(Json{{"label", customer ? Json(customer->name) : Json(i18n.t("calendar.noCustomer"))},
                            {"projects", std::move(items)}});
  };
  group(nullptr);
  for (const Customer* customer :
       byName<Customer>(state.customers, i18n.language(), [](const auto&) { return true; }))
    group(customer);
  return groups;
}

// Whether each shown entry overlaps another shown one that is not invoiced: "Fit in" has work then.
std::vector<bool> fitWork(const std::vector<ShownEntry>& shown)
{
  std::vector<bool> has(shown.size(), false);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!shown[i].entry)
      continue;
    const TimeEntry& a = *shown[i].entry;
    for (std::size_t j = i + 1; j < shown.size() && shown[j].row.startTime < a.startTime + a.durationMs;
         ++j) {
      if (!shown[j].entry)
        continue;
      const TimeEntry& b = *shown[j].entry;
      if (a.durationMs <= 0 || b.durationMs <= 0)
        continue;
      has[i] = has[i] || !b.invoiced;
      has[j] = has[j] || !a.invoiced;
    }
  }
  return has;
}

Json entrySegmentJson(const ShownEntry& shown, bool timerRunning, bool fit, bool highlighted, int hue)
{
  const EntryRow& row = shown.row;
  Json reasons = Json::object();
  if (row.live)
    reasons["edit"] = "calendar.running";
  else if (row.invoiced)
    reasons["edit"] = "calendar.invoicedLocked";
  else if (timerRunning)
    reasons["edit"] = "entries.timerRunning";
  const bool editable = !reasons.contains("edit");
  return Json{{"kind", row.live ? "live" : "entry"},
              {"entryId", row.live ? Json(nullptr) : Json(row.entryId)},
              {"projectId", row.projectId},
              {"projectName", row.projectName},
              {"customerName", row.customerName ? Json(*row.customerName) : Json(nullptr)},
              {"activityName", row.activityName},
              {"note", row.note},
              {"billable", row.billable},
              {"invoiced", row.invoiced},
              {"itemStart", row.startTime},
              {"itemEnd", row.startTime + row.durationMs},
              {"hue", hue},
              {"highlighted", highlighted},
              {"can", Json{{"edit", editable},
                           {"move", editable},
                           {"delete", !row.live && !row.invoiced},
                           {"duplicate", !row.live},
                           {"changeProject", editable},
                           {"fit", editable && fit}}},
              {"reasons", std::move(reasons)}};
}

void addPlacement(Json& json, const CalendarDays& days, const DaySegment& segment)
{
  json["day"] = segment.day;
  json["start"] = segment.start;
  json["end"] = segment.end;
  json["startMinute"] = gridMinute(days, segment.day, segment.start);
  json["endMinute"] = gridMinute(days, segment.day, segment.end);
  json["continuesBefore"] = segment.continuesBefore;
  json["continuesAfter"] = segment.continuesAfter;
  json["lane"] = segment.lane;
  json["lanes"] = segment.lanes;
}

// The existing targets, earliest first.
std::vector<const TimeEntry*> targetEntries(const WorkspaceStore& store, const std::vector<std::string>& ids)
{
  std::vector<const TimeEntry*> targets;
  for (const std::string& id : ids) {
    if (const TimeEntry* entry = store.findEntry(id))
      targets.push_back(entry);
  }
  std::stable_sort(targets.begin(), targets.end(),
                   [](const TimeEntry* a, const TimeEntry* b) { return a->startTime < b->startTime; });
  return targets;
}

} // namespace

Json calendarWeekView(const WorkspaceStore& store, const I18n& i18n, Time now, const CalendarRequest& request)
{
  const WorkspaceState& state = store.state();
  const RecordLookup lookup(state);
  const auto targets = targetEntries(store, request.targets);
  // An opening on targets shows the earliest one's week with every entry.
  const CalendarFilter filter =
      targets.empty() ? readCalendarFilter(lookup, request.filter) : CalendarFilter{};
  const LocalDate shownDate = targets.empty() ? request.date : localDateOf(targets.front()->startTime);
  const bool week = request.span == CalendarSpan::week;
  const CalendarDays days(week ? mondayOf(shownDate) : shownDate, week ? 7 : 1);

  std::vector<ShownEntry> shown;
  const EntryList& entries = state.entries;
  for (const std::size_t position : store.entryIndex().overlapping(days.from(), days.to())) {
    const TimeEntry& entry = entries[position];
    if (passesCalendarFilter(lookup, filter, entry.projectId))
      shown.push_back({&entry, entryRow(lookup, i18n, entry)});
  }
  const bool timerRunning = state.activeTimer.has_value();
  if (timerRunning && passesCalendarFilter(lookup, filter, state.activeTimer->projectId)) {
    EntryRow live = liveRow(lookup, i18n, *state.activeTimer, now);
    live.durationMs = std::max<Time>(1, live.durationMs);
    if (live.startTime < days.to() && live.startTime + live.durationMs > days.from()) {
      const auto at = std::find_if(shown.begin(), shown.end(), [&](const ShownEntry& other) {
        return other.row.startTime > live.startTime;
      });
      shown.insert(at, ShownEntry{nullptr, std::move(live)});
    }
  }

  std::vector<CalendarInterval> intervals;
  intervals.reserve(shown.size());
  for (const ShownEntry& item : shown)
    intervals.push_back({item.row.startTime, item.row.startTime + item.row.durationMs});
  const std::vector<DaySegment> segments = layoutDaySegments(days, intervals);
  const std::vector<bool> fit = fitWork(shown);
  const std::unordered_set<std::string_view> highlighted = [&] {
    std::unordered_set<std::string_view> ids;
    for (const TimeEntry* target : targets)
      ids.insert(target->id);
    return ids;
  }();

  Json segmentList = Json::array();
  for (const DaySegment& segment : segments) {
    const ShownEntry& item = shown[segment.item];
    const Project* project = lookup.project(item.row.projectId);
    Json json =
        entrySegmentJson(item, timerRunning, fit[segment.item], highlighted.contains(item.row.entryId),
                         projectHue(project ? project->color : std::nullopt));
    addPlacement(json, days, segment);
    segmentList.push_back(std::move(json));
  }

  const std::vector<Occurrence> occurrences = occurrencesIn(state.blockedAreas, days.from(), days.to());
  std::vector<CalendarInterval> blockedIntervals;
  for (const Occurrence& occurrence : occurrences)
    blockedIntervals.push_back({occurrence.start, occurrence.end});
  Json blocked = Json::array();
  for (const DaySegment& segment : layoutDaySegments(days, blockedIntervals)) {
    const Occurrence& occurrence = occurrences[segment.item];
    Json json{{"kind", "blocked"},
              {"areaId", occurrence.areaId},
              {"date", occurrence.date},
              {"label", occurrence.label},
              {"locked", occurrence.locked},
              {"series", occurrence.series},
              {"itemStart", occurrence.start},
              {"itemEnd", occurrence.end}};
    addPlacement(json, days, segment);
    json.erase("lane");
    json.erase("lanes");
    blocked.push_back(std::move(json));
  }

  const std::vector<Time> totals = dayTotals(days, segments);
  const LocalDate today = localDateOf(now);
  Json dayList = Json::array();
  Time weekTotal = 0;
  for (int day = 0; day < days.count(); ++day) {
    const LocalDate date = days.date(day);
    weekTotal += totals[static_cast<std::size_t>(day)];
    dayList.push_back(Json{{"date", dateText(date)},
                           {"start", days.dayStart(day)},
                           {"end", days.dayEnd(day)},
                           {"today", date == today},
                           {"totalMs", totals[static_cast<std::size_t>(day)]}});
  }
  const IsoWeek isoWeek = isoWeekOf(days.first());

  Json draw = nullptr;
  Json drawRefusal = nullptr;
  if (const auto project = drawingProject(store, i18n, request.brushProjectId, filter))
    draw = Json{{"projectId", (*project)->id}, {"projectName", (*project)->name}};
  else
    drawRefusal = project.error().message;
  const Project* brush = request.brushProjectId.empty() ? nullptr : store.findProject(request.brushProjectId);

  Json scrollMinute = nullptr;
  Json highlight = Json::array();
  if (!targets.empty()) {
    const LocalClock clock = localClockOf(targets.front()->startTime);
    scrollMinute = std::max(0, clock.hour * 60 + clock.minute - scrollLeadMinutes);
    for (const TimeEntry* target : targets)
      highlight.push_back(target->id);
  }

  return Json{{"view", week ? "week" : "day"},
              {"date", dateText(shownDate)},
              {"title", i18n.t("calendar.weekTitle", {{"week", std::to_string(isoWeek.week)}})},
              {"week", isoWeek.week},
              {"from", dateText(days.first())},
              {"to", dateText(days.date(days.count() - 1))},
              {"days", std::move(dayList)},
              {"totalMs", weekTotal},
              {"segments", std::move(segmentList)},
              {"blocked", std::move(blocked)},
              {"workday", Json{{"startMinutes", state.settings.workdayStartMinutes},
                               {"endMinutes", state.settings.workdayEndMinutes}}},
              {"filter", toJson(filter)},
              {"choices", filterChoices(state, i18n)},
              {"brush", Json{{"projectId", brush ? Json(brush->id) : Json(nullptr)},
                             {"choices", brushChoices(state, lookup, i18n)}}},
              {"draw", std::move(draw)},
              {"drawRefusal", std::move(drawRefusal)},
              {"highlight", std::move(highlight)},
              {"scrollMinute", std::move(scrollMinute)},
              {"timerRunning", timerRunning},
              {"confirmDelete", state.settings.confirmEntryDelete},
              {"now", now}};
}

Json calendarYearView(const WorkspaceStore& store, const I18n& i18n, Time now, int year,
                      const Json& filterValue)
{
  const WorkspaceState& state = store.state();
  const RecordLookup lookup(state);
  const CalendarFilter filter = readCalendarFilter(lookup, filterValue);
  const LocalDate first{year, 1, 1};
  const CalendarDays days(first, daysBetween(first, LocalDate{year + 1, 1, 1}));

  // Time per day and, per day, per project: a day holds few projects, so a short list does.
  std::vector<Time> tracked(static_cast<std::size_t>(days.count()), 0);
  std::vector<std::vector<std::pair<std::string_view, Time>>> perProject(tracked.size());
  const EntriesByStart* walked = &store.entryIndex().byStart();
  if (filter.projectId != "all") {
    const ProjectEntries* group = store.entryIndex().project(filter.projectId);
    static const EntriesByStart none;
    walked = group ? &group->byStart : &none;
  }
  const EntryList& entries = state.entries;
  int day = 0;
  std::string_view lastProject;
  bool lastPasses = false;
  for (auto at = walked->lower_bound({days.from(), 0}); at != walked->end() && at->first < days.to(); ++at) {
    while (at->first >= days.dayEnd(day))
      ++day;
    const TimeEntry& entry = entries[at->second];
    if (entry.projectId != lastProject || lastProject.empty()) {
      lastProject = entry.projectId;
      lastPasses = passesCalendarFilter(lookup, filter, entry.projectId);
    }
    if (!lastPasses)
      continue;
    const auto index = static_cast<std::size_t>(day);
    tracked[index] += entry.durationMs;
    auto& projects = perProject[index];
    const auto known = std::find_if(projects.begin(), projects.end(),
                                    [&](const auto& item) { return item.first == entry.projectId; });
    if (known == projects.end())
      projects.emplace_back(entry.projectId, entry.durationMs);
    else
      known->second += entry.durationMs;
  }

  const int workdayStart = state.settings.workdayStartMinutes;
  const int workdayEnd = state.settings.workdayEndMinutes;
  const Language language = i18n.language();
  Json dayLoads = Json::object();
  for (std::size_t index = 0; index < tracked.size(); ++index) {
    if (tracked[index] <= 0)
      continue;
    const DayLoad load = dayLoad(tracked[index], workdayStart, workdayEnd);
    Json projects = Json::array();
    for (const auto& [projectId, ms] : perProject[index]) {
      const Project* project = lookup.project(projectId);
      projects.push_back(
          Json{{"name", project ? project->name : i18n.t("timesheet.unknownProject")}, {"durationMs", ms}});
    }
    dayLoads[dateText(days.date(static_cast<int>(index)))] =
        Json{{"trackedMs", tracked[index]},
             {"strength", load.strengthPercent},
             {"overfull", load.overfull},
             {"utilization",
              i18n.t("calendar.utilization", {{"percent", std::to_string(load.utilizationPercent)}})},
             {"projects", std::move(projects)}};
  }

  Json months = Json::array();
  for (int month = 1; month <= 12; ++month) {
    const LocalDate monday = mondayOf(LocalDate{year, month, 1});
    Json weeks = Json::array();
    for (int row = 0; row < 6; ++row) {
      const LocalDate rowStart = addDays(monday, row * 7);
      Json dates = Json::array();
      for (int weekday = 0; weekday < 7; ++weekday)
        dates.push_back(dateText(addDays(rowStart, weekday)));
      weeks.push_back(Json{{"week", isoWeekOf(rowStart).week}, {"days", std::move(dates)}});
    }
    months.push_back(Json{{"month", month}, {"weeks", std::move(weeks)}});
  }

  const auto clockText = [&](int minutes) {
    return formatTimeShort(language, instantOfMinute(first, minutes));
  };
  const bool empty = dayLoads.empty();
  return Json{{"year", year},
              {"today", dateText(localDateOf(now))},
              {"months", std::move(months)},
              {"days", std::move(dayLoads)},
              {"legend", i18n.t("calendar.yearLegend",
                                {{"start", clockText(workdayStart)}, {"end", clockText(workdayEnd)}})},
              {"empty", empty ? Json(i18n.t("calendar.yearEmpty")) : Json(nullptr)},
              {"filter", toJson(filter)},
              {"choices", filterChoices(state, i18n)}};
}

Json calendarDragView(const WorkspaceStore& store, const I18n& i18n, const DragRequest& request)
{
  const DragOutcome outcome =
      decideDrag(request, store.state().blockedAreas, store.state().entries, store.entryIndex());
  return Json{{"started", outcome.started},
              {"date", dateText(outcome.date)},
              {"startMinute", outcome.startMinute},
              {"endMinute", outcome.endMinute},
              {"start", outcome.start},
              {"end", outcome.end},
              {"changed", outcome.changed},
              {"refusal", outcome.refusal ? Json(i18n.t(*outcome.refusal)) : Json(nullptr)}};
}

} // namespace tallyhour
