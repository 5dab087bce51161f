/*
 * Builds the Json the calendar page draws: the week or day grid, the year overview, a day's
 * tooltip, the filter and brush choices, and one drag step. layoutCalendar is the shared core. It
 * takes the entries that overlap the shown days from the store's entry index and places the
 * running timer among them in start order as a nullptr entry. It then cuts entries and
 * blocked-area occurrences into day segments. calendarWeekView and the sync push both build on it.
 * The year view and the day details instead walk entries by start time and count each entry on the
 * day it starts.
 */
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

// A target opening scrolls this many minutes above the first target: a target at 9:10 scrolls to
// minute 520.
constexpr int scrollLeadMinutes = 30;

// The wall-clock minute a segment edge is drawn at on its day: 1440 for the midnight that ends it.
int gridMinute(const CalendarDays& days, int day, Time instant)
{
  // Instants at or past the day's end give 1440, and instants at or before its start give 0, so
  // cut segments get full-grid edges. Only instants inside the day go through the local clock.
  if (instant >= days.dayEnd(day))
    return minutesPerDay;
  if (instant <= days.dayStart(day))
    return 0;
  const LocalClock clock = localClockOf(instant);
  return clock.hour * 60 + clock.minute;
}

Json choice(std::string_view value, std::string_view label)
{
  return Json{{"value", value}, {"label", label}};
}

// Returns pointers into `list`, so they stay valid only while the list is unchanged. The stable
// sort keeps the list order among names that collate equal.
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

// Customers start with "all" and "none", projects only with "all". Archived projects are included
// here, unlike in the brush.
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
  // Archived projects are dropped. The projects come in name order, so each customer's group keeps
  // that order. Projects without a customer are grouped under the nullptr key.
  const auto projects = byName<Project>(state.projects, i18n.language(),
                                        [](const Project& project) { return !project.archived; });
  std::unordered_map<const Customer*, Json> byCustomer;
  for (const Project* project : projects) {
    auto [group, fresh] = byCustomer.try_emplace(lookup.customerOf(project), Json::array());
    group->second.push_back(choice(project->id, project->name));
  }
  Json groups = Json::array();
  // Each group is moved out once, in this order: the group without a customer first, then
  // customers by name. A customer without active projects adds no group.
  const auto add = [&](const Customer* customer) {
    const auto found = byCustomer.find(customer);
    if (found == byCustomer.end())
      return;
    groups.push_back(Json{{"label", customer ? Json(customer->name) : Json(i18n.t("calendar.noCustomer"))},
                          {"projects", std::move(found->second)}});
  };
  add(nullptr);
  for (const Customer* customer :
       byName<Customer>(state.customers, i18n.language(), [](const auto&) { return true; }))
    add(customer);
  return groups;
}

// Whether each shown entry overlaps another shown one that is not invoiced: "Fit in" has work then.
std::vector<bool> fitWork(const CalendarLayout& layout)
{
  // Relies on the intervals being in start order, as CalendarLayout keeps them. The inner loop
  // stops at the first interval that starts at or after i's end, because no later one can overlap
  // i. The live row and empty intervals are skipped. Example: A 9–11 not invoiced and B 10–12
  // invoiced give A false (its only neighbour is invoiced) and B true.
  const auto& entries = layout.entries;
  const auto& intervals = layout.intervals;
  std::vector<bool> has(entries.size(), false);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i] || intervals[i].end <= intervals[i].start)
      continue;
    for (std::size_t j = i + 1; j < entries.size() && intervals[j].start < intervals[i].end; ++j) {
      if (!entries[j] || intervals[j].end <= intervals[j].start)
        continue;
      has[i] = has[i] || !entries[j]->invoiced;
      has[j] = has[j] || !entries[i]->invoiced;
    }
  }
  return has;
}

Json entrySegmentJson(const EntryRow& row, bool timerRunning, bool fit, bool highlighted, int hue)
{
  // At most one edit reason is set, checked in the order live, invoiced, timer running. Any reason
  // blocks edit, move, project change and fit. Delete is refused only for the live row or an
  // invoiced entry, and duplicate only for the live row, so a running timer still allows both.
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

// The existing targets, earliest first.
std::vector<const TimeEntry*> targetEntries(const WorkspaceStore& store, const std::vector<std::string>& ids)
{
  // Ids the store no longer has are dropped. The stable sort keeps the request order among equal
  // start times.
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

// A linear search over eight colour names. A missing colour or a name that is not in the table
// gives 140, the same hue as "green".
int calendarHue(const std::optional<std::string>& color)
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

// `start` and `end` are the segment's instants. The minute fields map them onto the day grid, so a
// segment that runs past midnight ends at minute 1440.
void addSegmentPlacement(Json& json, const CalendarDays& days, const DaySegment& segment)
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

// The week runs from the Monday of `date` for seven days; the day view is `date` alone.
CalendarDays calendarDaysOf(CalendarSpan span, LocalDate date)
{
  const bool week = span == CalendarSpan::week;
  return CalendarDays(week ? mondayOf(date) : date, week ? 7 : 1);
}

CalendarLayout layoutCalendar(const WorkspaceStore& store, const RecordLookup& lookup,
                              const CalendarFilter& filter, const CalendarDays& days, Time now)
{
  const WorkspaceState& state = store.state();
  CalendarLayout layout;
  const EntryList& entries = state.entries;
  // The index yields positions in `entries` for every entry that overlaps the span; the filter
  // then narrows them. `entries` and `intervals` grow in step.
  for (const std::size_t position : store.entryIndex().overlapping(days.from(), days.to())) {
    const TimeEntry& entry = entries[position];
    if (passesCalendarFilter(lookup, filter, entry)) {
      layout.entries.push_back(&entry);
      layout.intervals.push_back({entry.startTime, entry.startTime + entry.durationMs});
    }
  }
  // The running timer counts from its start to now, at least a millisecond.
  if (state.activeTimer && !filter.tags.active() &&
      passesCalendarFilter(lookup, filter, state.activeTimer->projectId)) {
    // Reached only with a running timer, no active tag filter, and a timer project that passes the
    // filter.
    const Time start = state.activeTimer->startedAt;
    // At least one millisecond: `now` equal to the start, or before it, gives [start, start + 1),
    // so the row still forms a segment.
    const CalendarInterval live{start, start + std::max<Time>(1, now - start)};
    // The live row is kept only if it overlaps the shown days.
    if (live.start < days.to() && live.end > days.from()) {
      // It goes before the first interval that starts strictly later, so entries that start at the
      // same instant stay ahead of it and start order holds.
      const auto at =
          std::ranges::find_if(layout.intervals, [&](const auto& other) { return other.start > start; });
      const auto index = at - layout.intervals.begin();
      layout.intervals.insert(at, live);
      // The same index keeps `entries` and `intervals` parallel. Segments refer to both through
      // `item`.
      layout.entries.insert(layout.entries.begin() + index, nullptr);
    }
  }
  layout.segments = layoutDaySegments(days, layout.intervals);
  // Blocked occurrences get their own segments and lanes, apart from the entries.
  layout.occurrences = occurrencesIn(state.blockedAreas, days.from(), days.to());
  std::vector<CalendarInterval> blocked;
  blocked.reserve(layout.occurrences.size());
  for (const Occurrence& occurrence : layout.occurrences)
    blocked.push_back({occurrence.start, occurrence.end});
  layout.blockedSegments = layoutDaySegments(days, blocked);
  return layout;
}

Json calendarWeekView(const WorkspaceStore& store, const I18n& i18n, Time now, const CalendarRequest& request)
{
  const WorkspaceState& state = store.state();
  const RecordLookup lookup(state);
  const auto targets = targetEntries(store, request.targets);
  // An opening on targets shows the earliest one's week, whatever view was asked, with every entry.
  CalendarFilter filter = targets.empty() ? readCalendarFilter(lookup, request.filter) : CalendarFilter{};
  if (targets.empty())
    filter.tags = request.tags;
  const LocalDate shownDate = targets.empty() ? request.date : localDateOf(targets.front()->startTime);
  // With targets, the shown date is the earliest target's day and the span is always the week,
  // even if a day was asked for.
  const bool week = request.span == CalendarSpan::week || !targets.empty();
  const CalendarDays days = calendarDaysOf(week ? CalendarSpan::week : CalendarSpan::day, shownDate);

  const CalendarLayout layout = layoutCalendar(store, lookup, filter, days, now);
  const bool timerRunning = state.activeTimer.has_value();
  const std::vector<bool> fit = fitWork(layout);
  // Holds views into the ids of store entries, which are valid for this call while the store is
  // unchanged.
  const std::unordered_set<std::string_view> highlighted = [&] {
    std::unordered_set<std::string_view> ids;
    for (const TimeEntry* target : targets)
      ids.insert(target->id);
    return ids;
  }();

  Json segmentList = Json::array();
  // One row per layout item, built at its first segment, so an entry cut over several days is
  // built once. Its duration becomes the interval length; for the live row that is now minus its
  // start.
  std::vector<std::optional<EntryRow>> rows(layout.entries.size());
  for (const DaySegment& segment : layout.segments) {
    std::optional<EntryRow>& row = rows[segment.item];
    if (!row) {
      const TimeEntry* entry = layout.entries[segment.item];
      row = entry ? entryRow(lookup, i18n, *entry) : liveRow(lookup, i18n, *state.activeTimer, now);
      row->durationMs = layout.intervals[segment.item].end - layout.intervals[segment.item].start;
    }
    const Project* project = lookup.project(row->projectId);
    // An entry's first tag colours its block; else its project does.
    const int hue =
        request.tags.firstHue(row->entryId).value_or(calendarHue(project ? project->color : std::nullopt));
    Json json =
        entrySegmentJson(*row, timerRunning, fit[segment.item], highlighted.contains(row->entryId), hue);
    addSegmentPlacement(json, days, segment);
    segmentList.push_back(std::move(json));
  }

  Json blocked = Json::array();
  // `item` indexes `occurrences` here, not entries.
  for (const DaySegment& segment : layout.blockedSegments) {
    const Occurrence& occurrence = layout.occurrences[segment.item];
    Json json{{"kind", "blocked"},
              {"areaId", occurrence.areaId},
              {"date", occurrence.date},
              {"label", occurrence.label},
              {"locked", occurrence.locked},
              {"series", occurrence.series},
              {"itemStart", occurrence.start},
              {"itemEnd", occurrence.end}};
    addSegmentPlacement(json, days, segment);
    // Blocked segments keep their placement without the lane fields.
    json.erase("lane");
    json.erase("lanes");
    blocked.push_back(std::move(json));
  }

  // The totals come from the laid-out segments, which include the live row's segment.
  const std::vector<Time> totals = dayTotals(days, layout.segments);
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
  // The week number of the first shown day, which is the Monday in the week view.
  const IsoWeek isoWeek = isoWeekOf(days.first());

  Json draw = nullptr;
  Json drawRefusal = nullptr;
  // Either the project a drawn entry would get, or the translated reason why drawing is refused;
  // the other stays null.
  if (const auto project = drawingProject(store, i18n, request.brushProjectId, filter))
    draw = Json{{"projectId", (*project)->id}, {"projectName", (*project)->name}};
  else
    drawRefusal = project.error().message;
  // The brush is echoed only if its id names an existing project; otherwise it is null.
  const Project* brush = request.brushProjectId.empty() ? nullptr : store.findProject(request.brushProjectId);

  Json scrollMinute = nullptr;
  Json highlight = Json::array();
  if (!targets.empty()) {
    const LocalClock clock = localClockOf(targets.front()->startTime);
    // Clamped at 0: a target at 0:20 gives -10, which becomes 0.
    scrollMinute = std::max(0, clock.hour * 60 + clock.minute - scrollLeadMinutes);
    for (const TimeEntry* target : targets)
      highlight.push_back(target->id);
  }

  // `view` is "week" for a day request with targets too.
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
              {"brushProjectId", brush ? Json(brush->id) : Json(nullptr)},
              {"draw", std::move(draw)},
              {"drawRefusal", std::move(drawRefusal)},
              {"highlight", std::move(highlight)},
              {"scrollMinute", std::move(scrollMinute)},
              {"timerRunning", timerRunning},
              {"confirmDelete", state.settings.confirmEntryDelete},
              {"now", now}};
}

namespace {

// Walks the entries that start on one of the days (in start order) and pass the filter, with the day
// each starts on: an entry counts on the day it starts.
template <class Visit>
void forEachStartingEntry(const WorkspaceStore& store, const RecordLookup& lookup,
                          const CalendarFilter& filter, const CalendarDays& days, Visit visit)
{
  // With a project filter, the walk uses that project's start-ordered entries; a project without
  // entries visits nothing.
  const EntriesByStart* walked = &store.entryIndex().byStart();
  if (filter.projectId != "all") {
    const ProjectEntries* group = store.entryIndex().project(filter.projectId);
    if (!group)
      return;
    walked = &group->byStart;
  }
  const EntryList& entries = store.state().entries;
  // With a project filter the walk is that project's; only a customer filter asks per entry.
  const bool everyEntry = filter.customerId == "all" && !filter.tags.active();
  int day = 0;
  // The keys pair a start time with an entry position, so {from, 0} finds the first entry that
  // starts at or after `from`.
  for (auto at = walked->lower_bound({days.from(), 0}); at != walked->end() && at->first < days.to(); ++at) {
    // The walk runs in start order and every start lies before `days.to()`, so `day` only moves
    // forward and stays within the span. A start on the third day moves `day` from 0 to 2.
    while (at->first >= days.dayEnd(day))
      ++day;
    const TimeEntry& entry = entries[at->second];
    if (everyEntry || passesCalendarFilter(lookup, filter, entry))
      visit(day, entry);
  }
}

std::string utilizationText(const I18n& i18n, const DayLoad& load)
{
  return i18n.t("calendar.utilization", {{"percent", std::to_string(load.utilizationPercent)}});
}

} // namespace

Json calendarYearView(const WorkspaceStore& store, const I18n& i18n, Time now, int year,
                      const Json& filterValue, const EntryTagFilter& tags)
{
  const WorkspaceState& state = store.state();
  const RecordLookup lookup(state);
  CalendarFilter filter = readCalendarFilter(lookup, filterValue);
  filter.tags = tags;
  const LocalDate first{year, 1, 1};
  // The span runs from 1 January to 31 December: 365 days, or 366 in a leap year.
  const CalendarDays days(first, daysBetween(first, LocalDate{year + 1, 1, 1}));
  std::vector<Time> tracked(static_cast<std::size_t>(days.count()), 0);
  // An entry's whole duration counts on its start day, even when it runs past midnight.
  forEachStartingEntry(store, lookup, filter, days, [&](int day, const TimeEntry& entry) {
    tracked[static_cast<std::size_t>(day)] += entry.durationMs;
  });

  const int workdayStart = state.settings.workdayStartMinutes;
  const int workdayEnd = state.settings.workdayEndMinutes;
  const Language language = i18n.language();
  Json dayLoads = Json::object();
  // Days share their percentages: each text is made once.
  std::unordered_map<int, std::string> utilizations;
  // Days without tracked time get no key in `dayLoads`, so `empty` is true when the year has
  // nothing tracked.
  for (std::size_t index = 0; index < tracked.size(); ++index) {
    if (tracked[index] <= 0)
      continue;
    const DayLoad load = dayLoad(tracked[index], workdayStart, workdayEnd);
    // The cache is keyed by the percentage; a repeated percentage reuses its text.
    auto known = utilizations.find(load.utilizationPercent);
    if (known == utilizations.end())
      known = utilizations.emplace(load.utilizationPercent, utilizationText(i18n, load)).first;
    const std::string& utilization = known->second;
    dayLoads[dateText(days.date(static_cast<int>(index)))] = Json{{"trackedMs", tracked[index]},
                                                                  {"strength", load.strengthPercent},
                                                                  {"overfull", load.overfull},
                                                                  {"utilization", utilization}};
  }

  Json months = Json::array();
  for (int month = 1; month <= 12; ++month) {
    // Each month's grid starts on the Monday of the week that holds the 1st and always has six
    // rows of seven dates. It includes days of the neighbouring months, and of the neighbouring
    // years in January and December.
    const LocalDate monday = mondayOf(LocalDate{year, month, 1});
    Json weeks = Json::array();
    for (int row = 0; row < 6; ++row) {
      const LocalDate rowStart = addDays(monday, row * 7);
      Json dates = Json::array();
      for (int weekday = 0; weekday < 7; ++weekday)
        dates.push_back(dateText(addDays(rowStart, weekday)));
      // The week number belongs to the row's Monday.
      weeks.push_back(Json{{"week", isoWeekOf(rowStart).week}, {"days", std::move(dates)}});
    }
    months.push_back(Json{{"month", month}, {"weeks", std::move(weeks)}});
  }

  // Formats a workday minute as a clock time by placing it on 1 January of the year.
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
              {"filter", toJson(filter)}};
}

Json calendarDayDetails(const WorkspaceStore& store, const I18n& i18n, LocalDate date,
                        const Json& filterValue, const EntryTagFilter& tags)
{
  const RecordLookup lookup(store.state());
  CalendarFilter filter = readCalendarFilter(lookup, filterValue);
  filter.tags = tags;
  Time tracked = 0;
  // The order of first appearance follows the start order. The views point into the entries'
  // project ids and are used only during this call.
  std::vector<std::pair<std::string_view, Time>> perProject;
  forEachStartingEntry(store, lookup, filter, CalendarDays(date, 1), [&](int, const TimeEntry& entry) {
    tracked += entry.durationMs;
    const auto known =
        std::ranges::find_if(perProject, [&](const auto& item) { return item.first == entry.projectId; });
    if (known == perProject.end())
      perProject.emplace_back(entry.projectId, entry.durationMs);
    else
      known->second += entry.durationMs;
  });
  Json projects = Json::array();
  for (const auto& [projectId, ms] : perProject) {
    // A project missing from the lookup is named with the translated unknown-project text.
    const Project* project = lookup.project(projectId);
    projects.push_back(
        Json{{"name", project ? project->name : i18n.t("timesheet.unknownProject")}, {"durationMs", ms}});
  }
  const AppSettings& settings = store.state().settings;
  return Json{{"date", dateText(date)},
              {"trackedMs", tracked},
              {"utilization", utilizationText(i18n, dayLoad(tracked, settings.workdayStartMinutes,
                                                            settings.workdayEndMinutes))},
              {"projects", std::move(projects)}};
}

Json calendarChoices(const WorkspaceStore& store, const I18n& i18n)
{
  const WorkspaceState& state = store.state();
  const RecordLookup lookup(state);
  // The filter choices are built first, then the brush groups are added under `brush`.
  Json choices = filterChoices(state, i18n);
  choices["brush"] = brushChoices(state, lookup, i18n);
  return choices;
}

Json calendarDragView(const WorkspaceStore& store, const I18n& i18n, const DragRequest& request)
{
  // The outcome fields pass through unchanged. Only the refusal key is translated.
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
