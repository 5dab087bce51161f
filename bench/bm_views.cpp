#include "bench/loaded_store.hpp"
#include "bench/workspace_generator.hpp"

#include "core/base/clock.hpp"
#include "core/base/ids.hpp"
#include "core/calendar/day_layout.hpp"
#include "core/calendar/local_date.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/normalise.hpp"
#include "core/store/store.hpp"
#include "core/timesheet/timesheet_csv.hpp"
#include "core/views/calendar_mode_view.hpp"
#include "core/views/calendar_view.hpp"
#include "core/views/entry_draft_view.hpp"
#include "core/views/evaluation_panel_view.hpp"
#include "core/views/master_data_views.hpp"
#include "core/views/timer_panel_view.hpp"
#include "core/views/timesheet_view.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tallyhour::bench {
namespace {

// The view model the page shows all the time, with its text as the bridge sends it.
void BM_MainView(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  for (auto _ : state) {
    std::string text = mainView(*loaded.store, WorkspaceType::self_managed).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_MainView)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the user-interface thread pays for one user action on the projects: the operation, then
// the view the page asks for again when the change event arrives. The iterations go round four
// actions (add a project, rename it, give it a budget, delete it), so the time is per action.
void BM_ActionThenViews(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  WorkspaceStore& store = *loaded.store;
  // Every change hands a snapshot to the save thread, as storage does.
  store.addChangeListener([&](const StateChange&) {
    WorkspaceState snapshot = store.state();
    benchmark::DoNotOptimize(snapshot);
  });
  std::string projectId;
  int step = 0;
  for (auto _ : state) {
    bool done = false;
    switch (step++ % 4) {
    case 0:
      if (auto added = store.addProject("Benchmark project")) {
        projectId = added->id;
        done = true;
      }
      break;
    case 1:
      done = store.updateProject(projectId, Json{{"name", "Renamed project"}}).has_value();
      break;
    case 2:
      done = store.updateProject(projectId, Json{{"budget", Json{{"amount", 40}, {"unit", "hours"}}}})
                 .has_value();
      break;
    case 3:
      done = store.deleteProject(projectId).has_value();
      break;
    }
    if (!done) {
      state.SkipWithError("an action was refused");
      return;
    }
    std::string text = mainView(store, WorkspaceType::self_managed).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ActionThenViews)->Arg(100000)->Unit(benchmark::kMillisecond);

// The busiest project of the generated workspace, selected, with the timer running on it, seen from
// just after its last entry in its fullest month.
struct BusiestProject {
  explicit BusiestProject(int entries)
  {
    WorkspaceShape shape;
    shape.entries = entries;
    auto loaded = normaliseWorkspaceText(generateWorkspaceJson(shape), {clock, i18n});
    if (!loaded || !loaded->state.activeTimer || loaded->state.entries.empty())
      return;
    WorkspaceState& workspace = loaded->state;
    const EntryIndex counted(workspace.entries);
    std::string busiest;
    std::size_t most = 0;
    for (const auto& project : workspace.projects) {
      const ProjectEntries* projectEntries = counted.project(project.id);
      if (projectEntries && projectEntries->byStart.size() > most) {
        most = projectEntries->byStart.size();
        busiest = project.id;
      }
    }
    std::map<std::pair<int, int>, std::pair<std::size_t, Time>> months;
    for (const auto& [start, position] : counted.project(busiest)->byStart) {
      const LocalDate day = localDateOf(start);
      auto& [count, last] = months[{day.year, day.month}];
      ++count;
      last = start;
    }
    const auto fullest = std::ranges::max_element(
        months, [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
    now = fullest->second.second + 60'000;
    projectEntries = most;
    workspace.selectedProjectId = busiest;
    workspace.activeTimer->projectId = busiest;
    workspace.activeTimer->activityId.reset();
    workspace.activeTimer->startedAt = now - 30'000;
    store.emplace(std::move(workspace),
                  WorkspaceStore::Services{clock, ids, i18n, WorkspaceType::self_managed});
  }

  SystemClock clock;
  IdGenerator ids{clock};
  I18n i18n{Language::en};
  Time now = 0;
  std::size_t projectEntries = 0;
  std::optional<WorkspaceStore> store;
};

// The evaluation panel of the busiest project filtered to the current month, with the timer running
// on it: the rows of the first window, the live row and the sums over the whole month.
void BM_EvaluationSummary(benchmark::State& state)
{
  BusiestProject busiest(static_cast<int>(state.range(0)));
  if (!busiest.store) {
    state.SkipWithError("the generated workspace has no entries or no running timer");
    return;
  }
  EvaluationFilters month;
  month.period = PeriodKind::month;
  for (auto _ : state) {
    std::string text = evaluationPanelView(*busiest.store, busiest.i18n, busiest.now, month).dump();
    benchmark::DoNotOptimize(text);
  }
  // How many entries the month holds: the sums walk them all.
  state.counters["entries"] = static_cast<double>(
      evaluationPanelView(*busiest.store, busiest.i18n, busiest.now, month)["summary"]["entryCount"]
          .get<std::int64_t>());
}
BENCHMARK(BM_EvaluationSummary)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same project over all time scrolled to its end: the last window of rows, reached by stepping
// through the index past every row before it.
void BM_EvaluationLastRows(benchmark::State& state)
{
  BusiestProject busiest(static_cast<int>(state.range(0)));
  if (!busiest.store) {
    state.SkipWithError("the generated workspace has no entries or no running timer");
    return;
  }
  const EvaluationWindow last{static_cast<std::int64_t>(busiest.projectEntries) - 50, 75};
  for (auto _ : state) {
    std::string text = evaluationPanelView(*busiest.store, busiest.i18n, busiest.now, {}, last).dump();
    benchmark::DoNotOptimize(text);
  }
  state.counters["entries"] = static_cast<double>(busiest.projectEntries);
}
BENCHMARK(BM_EvaluationLastRows)->Arg(100000)->Unit(benchmark::kMillisecond);

// A clock the benchmark moves on by hand: a timer must run a moment before it can stop.
class SteppingClock final : public Clock {
public:
  std::int64_t now() const override { return now_; }
  void set(std::int64_t now) { now_ = now; }
  void advance(std::int64_t ms) { now_ += ms; }

private:
  std::int64_t now_ = 0;
};

// The timer and entry actions of the main view, each followed by the queries the page runs when the
// change event arrives (the main view, the timer panel and the evaluation panel, and the add form's reset
// after an add). The iterations go round five actions: stop the running timer, start it again, add
// an entry, edit it, delete it; the time is per action.
void BM_EntryActionThenViews(benchmark::State& state)
{
  WorkspaceShape shape;
  shape.entries = static_cast<int>(state.range(0));
  SteppingClock clock;
  IdGenerator ids{clock};
  I18n i18n{Language::en};
  auto loaded = normaliseWorkspaceText(generateWorkspaceJson(shape), {clock, i18n});
  if (!loaded || !loaded->state.activeTimer) {
    state.SkipWithError("the generated workspace has no running timer");
    return;
  }
  // 06:00 of the day after the timer started: the generated blocked areas all begin at noon.
  clock.set(localInstant(addDays(localDateOf(loaded->state.activeTimer->startedAt), 1), 6, 0));
  WorkspaceStore store(std::move(loaded->state),
                       WorkspaceStore::Services{clock, ids, i18n, WorkspaceType::self_managed});
  store.addChangeListener([&](const StateChange&) {
    WorkspaceState snapshot = store.state();
    benchmark::DoNotOptimize(snapshot);
  });
  const std::string projectId = store.state().activeTimer->projectId;
  const Json openDraft{{"mode", "add"}};
  std::string entryId;
  int step = 0;
  for (auto _ : state) {
    clock.advance(1'000);
    bool done = false;
    const int action = step++ % 5;
    switch (action) {
    case 0:
      done = store.stopTimer(std::nullopt).has_value();
      break;
    case 1:
      done = store.startTimer({"Benchmark", "", std::nullopt}).has_value();
      break;
    case 2:
      if (auto added = store.addEntry(
              {projectId, "", clock.now() - 3 * 3'600'000, 1'800'000, "Added", std::nullopt})) {
        entryId = added->id;
        done = true;
      }
      break;
    case 3:
      done = store.updateEntry(entryId, Json{{"durationMs", 2'700'000}, {"note", "Edited"}}).has_value();
      break;
    case 4:
      done = store.deleteEntry(entryId).has_value();
      break;
    }
    if (!done) {
      state.SkipWithError("an action was refused");
      return;
    }
    std::string text = mainView(store, WorkspaceType::self_managed).dump();
    text += timerPanelView(store, i18n, clock.now()).dump();
    text += evaluationPanelView(store, i18n, clock.now(), {}).dump();
    if (action == 2)
      text += entryFormView(store, i18n, clock.now(), openDraft, "open").dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_EntryActionThenViews)->Arg(100000)->Unit(benchmark::kMillisecond);

// The timesheet as a user searching all time sees it: filters, search and the first page with the
// key figures, found on a worker. The lower-cased texts stay between queries as in the app, so this
// is the cost of each further keystroke (a new revision makes each query walk the entries).
const Json timesheetSearch{{"period", "all"}, {"status", "open"}, {"search", "review"}};

std::string timesheetPage(LoadedStore& loaded, TimesheetResults& results, std::int64_t revision)
{
  const Time now = loaded.clock.now();
  const auto result =
      results.resultFor(loaded.store->state(), revision, loaded.i18n.language(), timesheetSearch, now);
  return timesheetRows(*result, {}).dump();
}

void BM_TimesheetQuery(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  TimesheetResults results;
  std::int64_t revision = 0;
  for (auto _ : state) {
    std::string text = timesheetPage(loaded, results, ++revision);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TimesheetQuery)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first search after the dialog opened, with nothing lower-cased yet.
void BM_TimesheetQueryFirst(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  for (auto _ : state) {
    TimesheetResults results;
    std::string text = timesheetPage(loaded, results, 1);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TimesheetQueryFirst)->Arg(100000)->Unit(benchmark::kMillisecond);

// The timesheet's filter bar on the UI thread, asked again with every keystroke of the search: the
// choices of every filter and of the batch bar, sorted by name.
void BM_TimesheetFilter(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  for (auto _ : state) {
    std::string text =
        timesheetFilterView(*loaded.store, loaded.i18n, loaded.clock.now(), timesheetSearch, "").dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TimesheetFilter)->Arg(100000)->Unit(benchmark::kMillisecond);

// The CSV export of every entry, as the worker makes it from a snapshot.
void BM_TimesheetCsv(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  const WorkspaceState snapshot = loaded.store->state();
  std::int64_t revision = 0;
  TimesheetResults results;
  for (auto _ : state) {
    const auto result =
        results.resultFor(snapshot, ++revision, Language::de, Json{{"period", "all"}}, loaded.clock.now());
    std::string text = timesheetCsv(RecordLookup(result->state), result->i18n, result->match.positions);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_TimesheetCsv)->Arg(100000)->Unit(benchmark::kMillisecond);

// The Monday of the week, and the year, that hold the most entries: the calendar's heaviest pages.
struct BusiestSpans {
  LocalDate week{1970, 1, 1};
  std::size_t weekEntries = 0;
  int year = 1970;
  std::size_t yearEntries = 0;
};

BusiestSpans busiestSpans(const WorkspaceStore& store)
{
  std::map<LocalDate, std::size_t> weeks;
  std::map<int, std::size_t> years;
  for (const auto& [start, position] : store.entryIndex().byStart()) {
    const LocalDate day = localDateOf(start);
    ++weeks[mondayOf(day)];
    ++years[day.year];
  }
  BusiestSpans busiest;
  for (const auto& [monday, count] : weeks) {
    if (count > busiest.weekEntries)
      busiest = {monday, count, busiest.year, busiest.yearEntries};
  }
  for (const auto& [year, count] : years) {
    if (count > busiest.yearEntries) {
      busiest.year = year;
      busiest.yearEntries = count;
    }
  }
  return busiest;
}

// The calendar's fullest week: its entries from the index by time range, cut into day segments and
// laid out in lanes, with the blocked occurrences of the week.
void BM_WeekLayout(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  const BusiestSpans busiest = busiestSpans(*loaded.store);
  const CalendarDays days(busiest.week, 7);
  for (auto _ : state) {
    const RecordLookup lookup(loaded.store->state());
    CalendarLayout layout = layoutCalendar(*loaded.store, lookup, CalendarFilter{}, days, loaded.clock.now());
    benchmark::DoNotOptimize(layout);
  }
  state.counters["entries"] = static_cast<double>(busiest.weekEntries);
}
BENCHMARK(BM_WeekLayout)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole week view of the fullest week as the page gets it: the layout, each segment's row and
// decisions, the totals and the text the bridge sends.
void BM_WeekView(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  const BusiestSpans busiest = busiestSpans(*loaded.store);
  CalendarRequest request;
  request.date = busiest.week;
  for (auto _ : state) {
    std::string text = calendarWeekView(*loaded.store, loaded.i18n, loaded.clock.now(), request).dump();
    benchmark::DoNotOptimize(text);
  }
  state.counters["entries"] = static_cast<double>(busiest.weekEntries);
}
BENCHMARK(BM_WeekView)->Arg(100000)->Unit(benchmark::kMillisecond);

// The year view of the fullest year: every day's load and its projects.
void BM_YearView(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  const BusiestSpans busiest = busiestSpans(*loaded.store);
  for (auto _ : state) {
    std::string text =
        calendarYearView(*loaded.store, loaded.i18n, loaded.clock.now(), busiest.year, Json::object()).dump();
    benchmark::DoNotOptimize(text);
  }
  state.counters["entries"] = static_cast<double>(busiest.yearEntries);
}
BENCHMARK(BM_YearView)->Arg(100000)->Unit(benchmark::kMillisecond);

// One pointer move while an entry of the fullest week is moved to the next day: the decision the
// page previews, with the text the bridge sends.
void BM_DragPreview(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  const BusiestSpans busiest = busiestSpans(*loaded.store);
  const auto positions = loaded.store->entryIndex().overlapping(localMidnight(busiest.week),
                                                                localMidnight(addDays(busiest.week, 7)));
  if (positions.empty()) {
    state.SkipWithError("the generated workspace has no entries");
    return;
  }
  const TimeEntry& entry = loaded.store->state().entries[positions.front()];
  const LocalDate day = localDateOf(entry.startTime);
  DragRequest request;
  request.action = DragAction::move;
  request.itemStart = entry.startTime;
  request.itemEnd = entry.startTime + entry.durationMs;
  request.anchor = {day, static_cast<double>(minuteOfDay(entry.startTime))};
  request.current = {addDays(day, 1), request.anchor.minute + 37};
  request.distancePx = 120;
  for (auto _ : state) {
    std::string text = calendarDragView(*loaded.store, loaded.i18n, request).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DragPreview)->Arg(100000)->Unit(benchmark::kMillisecond);

// A plugin whose calendar mode has `perDay` appointments of 45 minutes every day from 08:00, shows
// the entries behind them, and offers its appointments behind the tracking view; filters, toolbar
// and sync state as a full plugin answers them.
PluginManifest appointmentsPlugin(int perDay)
{
  PluginManifest plugin{
      {{"id", "tallyhour.bench"},
       {"name", "Bench"},
       {"version", "1.0.0"},
       {"calendarModes",
        {{{"id", "appointments"}, {"label", "Appointments"}, {"showEntriesInBackground", true}}}}},
      {}};
  const ProviderFunction items = [perDay](const Json& range, PluginApi&) -> Result<Json> {
    Json list = Json::array();
    const LocalDate first = localDateOf(range["start"].get<Time>());
    for (LocalDate day = first; localMidnight(day) < range["end"].get<Time>(); day = addDays(day, 1)) {
      for (int i = 0; i < perDay; ++i) {
        const Time start = localInstant(day, 8, 0) + i * 1'800'000;
        list.push_back({{"id", dateText(day) + "-" + std::to_string(i)},
                        {"title", "Appointment " + std::to_string(i)},
                        {"subtitle", "Room 4"},
                        {"start", start},
                        {"end", start + 2'700'000},
                        {"hue", i * 37 % 360}});
      }
    }
    return list;
  };
  const auto answer = [](Json value) {
    return [value = std::move(value)](const Json&, PluginApi&) -> Result<Json> { return value; };
  };
  plugin.code.calendarModes["appointments"] = {
      {"items", items},
      {"backgroundItems", items},
      {"onChange", answer(nullptr)},
      {"contextMenu", answer(Json::array())},
      {"filters",
       answer(Json::array({{{"id", "work"}, {"label", "Work"}}, {{"id", "home"}, {"label", "Home"}}}))},
      {"toolbarActions", answer(Json::array({{{"id", "read"}, {"label", "Read again"}}}))},
      {"syncState", answer({{"status", "idle"}, {"label", "Up to date"}})}};
  return plugin;
}

// The fullest week in a plugin's mode as the page gets it: 20 appointments a day laid out in lanes,
// the mode's filters, toolbar and sync state, and the week's entries faintly behind them.
void BM_CalendarModeView(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  const BusiestSpans busiest = busiestSpans(*loaded.store);
  PluginRegistry registry(
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}},
      std::vector<PluginManifest>{appointmentsPlugin(20)});
  CalendarRequest request;
  request.date = busiest.week;
  if (!calendarModeWeekView(registry, *loaded.store, loaded.i18n, loaded.clock.now(), request,
                            "tallyhour.bench:appointments")) {
    state.SkipWithError("the mode is not offered");
    return;
  }
  for (auto _ : state) {
    std::string text = calendarModeWeekView(registry, *loaded.store, loaded.i18n, loaded.clock.now(), request,
                                            "tallyhour.bench:appointments")
                           ->dump();
    benchmark::DoNotOptimize(text);
  }
  state.counters["entries"] = static_cast<double>(busiest.weekEntries);
}
BENCHMARK(BM_CalendarModeView)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the tracking view of the fullest week asks beside its entries: the appointments behind them.
void BM_CalendarBackground(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  const BusiestSpans busiest = busiestSpans(*loaded.store);
  PluginRegistry registry(
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}},
      std::vector<PluginManifest>{appointmentsPlugin(20)});
  for (auto _ : state) {
    std::string text = calendarBackgroundView(registry, CalendarSpan::week, busiest.week, true).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_CalendarBackground)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
