/*
 * Tests the evaluation panel. evaluationPanelView builds the selected project's rows under period,
 * activity and open-only filters. It adds sums, an optional window of rows, a live row for a
 * running timer, collapsing of repeated notes, per-row actions and an empty state. evaluationRange
 * picks the entries of a shift range, and evaluationSelection decides whether the selected entries
 * can be invoiced. Filters go through parseEvaluationFilters first, and every call uses
 * wednesdayNoon as now.
 */
#include "core/views/evaluation_panel_view.hpp"

#include "store_fixture.hpp"
#include "time_units.hpp"

#include <map>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

using EvaluationPanelView = testing::StoreFixture;

// Wednesday, 14 January 2026, 12:00 in Berlin.
constexpr Time wednesdayNoon = 1'768'388'400'000;
using testing::day;
using testing::hour;

// Four entries of "web": t1 today, t2 earlier this week, t3 earlier this month (invoiced, archived
// activity), t4 last month; "old" is archived and unused, "meet" unused; "app" has one entry.
std::string evaluationWorkspace(const std::string& extra = "")
{
  // activity is a Json so that an entry can be given a null activity, as t2 is.
  const auto entry = [](const char* id, Time start, Time duration, Json activity, const char* note) {
    return Json{{"id", id},           {"projectId", "web"},     {"activityId", std::move(activity)},
                {"startTime", start}, {"durationMs", duration}, {"note", note}};
  };
  // t3 lies 9 days and 2 hours back: inside the month but before this week.
  Json t3 = entry("t3", wednesdayNoon - 9 * day - 2 * hour, 2 * hour, "plan", "Review");
  t3["invoiced"] = true;
  t3["invoiceId"] = "i1";
  // web's entries sum to 1h (t1) + 0.5h (t2) + 2h (t3) + 1h (t4) = 4.5h, the projectTotalMs every
  // view reports.
  Json state{
      {"projects", Json::array({Json{{"id", "web"}, {"name", "Web"}}, Json{{"id", "app"}, {"name", "App"}},
                                Json{{"id", "new"}, {"name", "New"}}})},
      {"activities",
       Json::array({Json{{"id", "design"}, {"projectId", "web"}, {"name", "Design"}},
                    Json{{"id", "plan"}, {"projectId", "web"}, {"name", "Plan"}, {"archived", true}},
                    Json{{"id", "old"}, {"projectId", "web"}, {"name", "Old"}, {"archived", true}},
                    Json{{"id", "meet"}, {"projectId", "web"}, {"name", "Meet"}}})},
      {"invoices", Json::array({Json{{"id", "i1"}, {"number", "0001"}}})},
      {"selectedProjectId", "web"},
      {"entries", Json::array({entry("t1", wednesdayNoon - 3 * hour, hour, "design", "Sketches"),
                               entry("t2", wednesdayNoon - day - 2 * hour, hour / 2, nullptr, "Sketches"),
                               std::move(t3), entry("t4", wednesdayNoon - 25 * day, hour, "design", ""),
                               Json{{"id", "x"},
                                    {"projectId", "app"},
                                    {"startTime", wednesdayNoon - hour},
                                    {"durationMs", hour}}})}};
  if (!extra.empty())
    state.update(Json::parse(extra));
  return state.dump();
}

std::vector<std::string> rowIds(const Json& view)
{
  std::vector<std::string> ids;
  for (const auto& row : view["rows"])
    ids.push_back(row["live"] ? "live" : row["entryId"].get<std::string>());
  return ids;
}

// Returns a pointer into view's rows, valid only while view lives, or nullptr when no row has that
// id.
const Json* rowOf(const Json& view, const std::string& id)
{
  for (const auto& row : view["rows"]) {
    if (row["entryId"] == id)
      return &row;
  }
  return nullptr;
}

TEST_F(EvaluationPanelView, FiltersByPeriodActivityAndOpenEntriesAndSumsWhatMatches)
{
  struct Case {
    Json filters;
    std::vector<std::string> rows;
    Time filteredMs;
    Json effective; // the filters in force
  };
  // The view echoes these values when no valid filter is given.
  const Json defaults{{"period", "all"}, {"activityId", "all"}, {"openOnly", false}};
  const auto with = [&](Json changes) {
    Json filters = defaults;
    filters.update(changes);
    return filters;
  };
  // Open-only drops the invoiced t3, leaving 1 + 0.5 + 1 = 2.5h. With the month filter t4 goes
  // too, and design plus month keeps only t1. An unknown activity falls back on its own while the
  // period stays in force.
  const Case cases[] = {
      {Json::object(), {"t1", "t2", "t3", "t4"}, 4 * hour + hour / 2, defaults},
      {{{"period", "today"}}, {"t1"}, hour, with({{"period", "today"}})},
      {{{"period", "week"}}, {"t1", "t2"}, hour + hour / 2, with({{"period", "week"}})},
      {{{"period", "month"}}, {"t1", "t2", "t3"}, 3 * hour + hour / 2, with({{"period", "month"}})},
      // Periods the panel does not offer, and values of the wrong kind, mean the default.
      {{{"period", "year"}, {"openOnly", "yes"}}, {"t1", "t2", "t3", "t4"}, 4 * hour + hour / 2, defaults},
      {{{"activityId", "design"}}, {"t1", "t4"}, 2 * hour, with({{"activityId", "design"}})},
      {{{"activityId", "none"}}, {"t2"}, hour / 2, with({{"activityId", "none"}})},
      // Archived but used by an entry: still offered.
      {{{"activityId", "plan"}}, {"t3"}, 2 * hour, with({{"activityId", "plan"}})},
      // Archived and unused, or gone: the filter falls back to all activities.
      {{{"activityId", "old"}}, {"t1", "t2", "t3", "t4"}, 4 * hour + hour / 2, defaults},
      {{{"activityId", "gone"}, {"period", "week"}},
       {"t1", "t2"},
       hour + hour / 2,
       with({{"period", "week"}})},
      // Offered because the project offers it, though no entry uses it.
      {{{"activityId", "meet"}}, {}, 0, with({{"activityId", "meet"}})},
      {{{"openOnly", true}}, {"t1", "t2", "t4"}, 2 * hour + hour / 2, with({{"openOnly", true}})},
      {{{"openOnly", true}, {"period", "month"}},
       {"t1", "t2"},
       hour + hour / 2,
       with({{"openOnly", true}, {"period", "month"}})},
      {{{"activityId", "design"}, {"period", "month"}},
       {"t1"},
       hour,
       with({{"activityId", "design"}, {"period", "month"}})},
  };
  load(evaluationWorkspace());
  for (const auto& c : cases) {
    const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, parseEvaluationFilters(c.filters));
    EXPECT_EQ(rowIds(view), c.rows) << c.filters;
    EXPECT_EQ(view["summary"]["filteredMs"], c.filteredMs) << c.filters;
    EXPECT_EQ(view["summary"]["entryCount"], c.rows.size()) << c.filters;
    // The project total ignores the filters.
    EXPECT_EQ(view["summary"]["projectTotalMs"], 4 * hour + hour / 2) << c.filters;
    EXPECT_EQ(view["filters"], c.effective) << c.filters;
  }
}

TEST_F(EvaluationPanelView, OffersTheProjectsActivitiesAndThoseItsEntriesUse)
{
  load(evaluationWorkspace());
  std::map<std::string, std::string> labels;
  // Empty filters mean the defaults.
  const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, {});
  for (const auto& activity : view["activities"])
    labels[activity["id"]] = activity["label"];
  // The archived one an entry uses says so.
  EXPECT_EQ(labels, (std::map<std::string, std::string>{
                        {"design", "Design"}, {"plan", "Plan (archived)"}, {"meet", "Meet"}}));
}

TEST_F(EvaluationPanelView, SendsAWindowOfTheRowsButSumsTheWholeMatch)
{
  load(evaluationWorkspace());
  // Only two rows are sent, but rowCount and the summary cover all four matches.
  const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, {}, {.offset = 0, .limit = 2});
  EXPECT_EQ(rowIds(view), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(view["rowCount"], 4);
  EXPECT_EQ(view["summary"]["entryCount"], 4);
  EXPECT_EQ(view["summary"]["filteredMs"], 4 * hour + hour / 2);

  // With the live row on top: "same as previous" looks at the row above the window too, and never
  // at the live row.
  Json entries = Json::array();
  const char* texts[] = {"A", "A", "", "B"};
  for (int i = 0; i < 4; ++i) {
    entries.push_back(Json{{"id", "n" + std::to_string(i)},
                           {"projectId", "web"},
                           {"startTime", wednesdayNoon - (i + 1) * hour},
                           {"durationMs", 60'000},
                           {"note", texts[i]}});
  }
  load(evaluationWorkspace(
      Json{{"entries", entries},
           {"activeTimer", {{"projectId", "web"}, {"startedAt", wednesdayNoon - 600'000}, {"note", "A"}}}}
          .dump()));
  struct Case {
    EvaluationWindow window;
    std::int64_t offset;
    std::vector<std::string> ids;
    std::vector<bool> same;
  };
  // Rows run live, n0 to n3, so rowCount is 5. At offset 2, n1 is marked same because n0, above
  // the window, has "A" too. n0 is never the same as the live row above it. An offset of 9 is cut
  // back to 5 and returns no rows.
  const Case cases[] = {
      {{0, 2}, 0, {"live", "n0"}, {false, false}},
      {{1, 1}, 1, {"n0"}, {false}},
      {{2, 2}, 2, {"n1", "n2"}, {true, false}},
      {{4, 10}, 4, {"n3"}, {false}},
      {{9, 5}, 5, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.offset);
    const Json part = evaluationPanelView(*store, i18n, wednesdayNoon, {}, c.window);
    EXPECT_EQ(rowIds(part), c.ids);
    std::vector<bool> same;
    for (const auto& row : part["rows"])
      same.push_back(row["sameAsPrevious"].get<bool>());
    EXPECT_EQ(same, c.same);
    EXPECT_EQ(part["offset"], c.offset);
    EXPECT_EQ(part["rowCount"], 5);
    // The match is not empty, so an empty window shows no empty state.
    EXPECT_EQ(part["empty"], nullptr);
  }
}

TEST_F(EvaluationPanelView, AShiftRangeTakesTheSelectableRowsBetweenWhereverTheyAre)
{
  load(evaluationWorkspace());
  struct Case {
    const char* filters;
    const char* anchor;
    const char* entry;
    std::vector<std::string> ids;
  };
  // Rows newest first: t1, t2, t3 (invoiced), t4.
  const Case cases[] = {
      {"{}", "t1", "t4", {"t1", "t2", "t4"}},
      {"{}", "t4", "t2", {"t2", "t4"}},
      {"{}", "gone", "t2", {"t2"}},
      {"{}", "t1", "x", {}}, // another project's entry
      {R"({"period": "today"})", "t1", "t4", {}},
      {R"({"period": "today"})", "t4", "t1", {"t1"}},
      {R"({"activityId": "design"})", "t1", "t4", {"t1", "t4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filters) + " " + c.anchor + " to " + c.entry);
    // The range runs newest first whichever end was clicked, and skips the invoiced t3. When the
    // anchor is hidden or unknown, the range is just the clicked entry; when the clicked entry is
    // hidden or belongs to another project, the range is empty.
    const Json range = evaluationRange(*store, wednesdayNoon, parseEvaluationFilters(Json::parse(c.filters)),
                                       c.anchor, c.entry);
    EXPECT_EQ(range["entryIds"].get<std::vector<std::string>>(), c.ids);
  }
}

TEST_F(EvaluationPanelView, TheSelectionCanBeInvoicedWhenOneOfItsOpenEntriesIsBillable)
{
  load(evaluationWorkspace());
  // With t1 and t2 not billable, t4 is web's only open billable entry.
  ASSERT_TRUE(store->batchUpdateEntries({"t1", "t2"}, Json{{"billable", false}}));
  struct Case {
    std::vector<std::string> selected;
    bool canInvoice;
  };
  // t3 is invoiced; x belongs to another project.
  const Case cases[] = {
      {{}, false},    {{"t1", "t2"}, false},   {{"t1", "t4"}, true},         {{"t3"}, false},
      {{"x"}, false}, {{"gone", "t1"}, false}, {{"t2", "gone", "t4"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.selected));
    // A selection can be invoiced only if it holds t4, the one open billable entry; unknown ids
    // neither help nor block.
    EXPECT_EQ(evaluationSelection(*store, c.selected)["canInvoice"], c.canInvoice);
  }
}

TEST_F(EvaluationPanelView, TheRunningTimerLeadsAsLiveRowWhenItPassesTheFilters)
{
  struct Case {
    std::string timer;
    Json filters;
    bool liveRow;
    bool timerOnProject;
  };
  // The timer started 600'000 ms (10 minutes) before now; the other start is one day back.
  const std::string started = std::to_string(wednesdayNoon - 600'000);
  const std::string yesterday = std::to_string(wednesdayNoon - day);
  const std::string onWeb = R"({"activeTimer": {"projectId": "web", "activityId": "design", "startedAt": )";
  const std::string now10 = onWeb + started + "}}";
  const std::string sinceYesterday = onWeb + yesterday + "}}";
  // A timer on app gives no live row and no timerStartedAt. The design timer fails an activity
  // filter of none, and a start from yesterday fails "today" but passes "week"; in both cases the
  // timer still counts as on the project.
  const Case cases[] = {
      {"", Json::object(), false, false},
      {R"({"activeTimer": {"projectId": "app", "startedAt": 1768388000000}})", Json::object(), false, false},
      {now10, Json::object(), true, true},
      {now10, {{"activityId", "design"}, {"openOnly", true}}, true, true},
      {now10, {{"activityId", "none"}}, false, true},
      {sinceYesterday, {{"period", "today"}}, false, true},
      {sinceYesterday, {{"period", "week"}}, true, true},
  };
  for (const auto& c : cases) {
    load(evaluationWorkspace(c.timer));
    const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, parseEvaluationFilters(c.filters));
    ASSERT_FALSE(view["rows"].empty()) << c.timer << c.filters;
    const Json& first = view["rows"][0];
    EXPECT_EQ(first["live"].get<bool>(), c.liveRow) << c.timer << c.filters;
    EXPECT_EQ(!view["summary"]["timerStartedAt"].is_null(), c.timerOnProject) << c.timer << c.filters;
    // The running time belongs to the filtered time with the live row, even in a window scrolled
    // past it.
    const Json scrolled = evaluationPanelView(*store, i18n, wednesdayNoon, parseEvaluationFilters(c.filters),
                                              {.offset = 1, .limit = 1});
    for (const Json* seen : {&view, &scrolled})
      EXPECT_EQ((*seen)["summary"]["filteredCountsTimer"], c.liveRow) << c.timer << c.filters;
    // The sums are the entries'; the page adds the running time where the timer counts.
    EXPECT_EQ(view["summary"]["projectTotalMs"], 4 * hour + hour / 2) << c.timer;
    if (c.liveRow) {
      EXPECT_EQ(first["entryId"], nullptr);
      EXPECT_EQ(first["activityName"], "Design");
      EXPECT_FALSE(first["selectable"]);
      // The live row allows no action at all.
      EXPECT_EQ(first["can"],
                (Json{{"edit", false}, {"delete", false}, {"restart", false}, {"calendar", false}}));
      // entryCount leaves out the live row.
      EXPECT_EQ(view["summary"]["entryCount"], view["rows"].size() - 1);
    }
  }
}

TEST_F(EvaluationPanelView, SaysWhyNoRowShowsAndHowToGetSomeBack)
{
  struct Case {
    const char* extra;
    Json filters;
    Json empty;
  };
  const auto state = [](const char* text, const char* action) {
    return Json{{"text", text}, {"action", action ? Json(action) : Json(nullptr)}};
  };
  // plan's only entry is invoiced, so open-only empties it and "showAll" brings rows back. meet
  // has no entries, and no entry passes today plus none, so both offer "resetFilters". A project
  // without entries shows the project message and no action, whatever the filters.
  const Case cases[] = {
      {"", Json::object(), nullptr},
      {R"({"selectedProjectId": "new"})", Json::object(), state("evaluation.emptyProject", nullptr)},
      {R"({"selectedProjectId": "new"})", {{"period", "today"}}, state("evaluation.emptyProject", nullptr)},
      // Only invoiced entries pass the other filters.
      {"", {{"openOnly", true}, {"activityId", "plan"}}, state("evaluation.emptyOpen", "showAll")},
      {"", {{"openOnly", true}, {"activityId", "meet"}}, state("evaluation.emptySelection", "resetFilters")},
      {"", {{"period", "today"}, {"activityId", "none"}}, state("evaluation.emptySelection", "resetFilters")},
  };
  for (const auto& c : cases) {
    load(evaluationWorkspace(c.extra));
    const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, parseEvaluationFilters(c.filters));
    EXPECT_EQ(view["empty"], c.empty) << c.extra << c.filters;
  }

  // With no project there is no empty state either.
  load("{}");
  const Json none = evaluationPanelView(*store, i18n, wednesdayNoon, {});
  EXPECT_EQ(none["projectId"], nullptr);
  EXPECT_EQ(none["rows"], Json::array());
  EXPECT_EQ(none["empty"], nullptr);
}

TEST_F(EvaluationPanelView, CollapsesRepeatedNotesButNeverEmptyOnesOrIntoTheLiveRow)
{
  struct Case {
    const char* extra;
    std::vector<bool> same; // per row, live row first
  };
  const auto notes = [](const char* timer, const char* settings) {
    Json entries = Json::array();
    const char* texts[] = {"A", "A", "", "", "B", "A"};
    for (int i = 0; i < 6; ++i) {
      entries.push_back(Json{{"id", "n" + std::to_string(i)},
                             {"projectId", "web"},
                             {"startTime", wednesdayNoon - (i + 1) * hour},
                             {"durationMs", 60'000},
                             {"note", texts[i]}});
    }
    Json extra{{"entries", entries}, {"settings", Json::parse(settings)}};
    if (*timer)
      extra["activeTimer"] = Json::parse(timer);
    return extra.dump();
  };
  const std::string plain = notes("", "{}");
  const std::string off = notes("", R"({"collapseRepeatedNotes": false})");
  const std::string live = notes(R"({"projectId": "web", "startedAt": 1768388000000, "note": "A"})", "{}");
  // Trace for plain: n1 repeats n0's "A"; the empty n2 and n3 never collapse, even into each
  // other; n5's "A" follows "B". With the setting off, no row collapses. With a live row, n0 is
  // not collapsed although its note matches the timer's.
  const Case cases[] = {
      {plain.c_str(), {false, true, false, false, false, false}},
      {off.c_str(), {false, false, false, false, false, false}},
      {live.c_str(), {false, false, true, false, false, false, false}},
  };
  for (const auto& c : cases) {
    load(evaluationWorkspace(c.extra));
    std::vector<bool> same;
    const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, {});
    for (const auto& row : view["rows"])
      same.push_back(row["sameAsPrevious"].get<bool>());
    EXPECT_EQ(same, c.same) << c.extra;
  }
}

TEST_F(EvaluationPanelView, RowsSayWhichActionsTheyAllowAndWhyNot)
{
  struct Case {
    const char* extra;
    const char* entry;
    bool selectable;
    Json can;
    Json reasons;
  };
  // A timer on app still blocks editing and restarting web's entries.
  const char* running = R"({"activeTimer": {"projectId": "app", "startedAt": 1768388000000}})";
  const char* noJump = R"({"settings": {"showCalendarJump": false}})";
  // The invoiced t3 cannot be selected, and the calendar jump stays available. Its restart reason
  // is the archived activity, unless a timer runs; then the timer reason replaces it.
  const Case cases[] = {
      {"",
       "t1",
       true,
       {{"edit", true}, {"delete", true}, {"restart", true}, {"calendar", true}},
       Json::object()},
      {noJump,
       "t1",
       true,
       {{"edit", true}, {"delete", true}, {"restart", true}, {"calendar", false}},
       Json::object()},
      // Invoiced, with an archived activity.
      {"",
       "t3",
       false,
       {{"edit", false}, {"delete", false}, {"restart", false}, {"calendar", true}},
       {{"edit", "evaluation.invoicedLocked"},
        {"delete", "evaluation.invoicedLocked"},
        {"restart", "errors.activityArchived"}}},
      {running,
       "t1",
       true,
       {{"edit", false}, {"delete", true}, {"restart", false}, {"calendar", true}},
       {{"edit", "entries.timerRunning"}, {"restart", "errors.timerAlreadyRunning"}}},
      {running,
       "t3",
       false,
       {{"edit", false}, {"delete", false}, {"restart", false}, {"calendar", true}},
       {{"edit", "evaluation.invoicedLocked"},
        {"delete", "evaluation.invoicedLocked"},
        {"restart", "errors.timerAlreadyRunning"}}},
  };
  for (const auto& c : cases) {
    load(evaluationWorkspace(c.extra));
    const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, {});
    const Json* row = rowOf(view, c.entry);
    ASSERT_NE(row, nullptr) << c.entry;
    EXPECT_EQ((*row)["selectable"].get<bool>(), c.selectable) << c.extra << " " << c.entry;
    EXPECT_EQ((*row)["can"], c.can) << c.extra << " " << c.entry;
    EXPECT_EQ((*row)["reasons"], c.reasons) << c.extra << " " << c.entry;
  }
  // twoColumns and confirmDelete follow the settings.
  load(evaluationWorkspace(R"({"settings": {"timesheetTwoColumns": true, "confirmEntryDelete": false}})"));
  const Json view = evaluationPanelView(*store, i18n, wednesdayNoon, {});
  EXPECT_TRUE(view["twoColumns"]);
  EXPECT_FALSE(view["confirmDelete"]);
}

} // namespace
} // namespace tallyhour
