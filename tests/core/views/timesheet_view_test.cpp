/*
 * Tests the timesheet view functions against a store loaded from the shared timesheet workspace
 * fixture. TimesheetResults builds and caches one filtered result. timesheetRows cuts pages from
 * that result, timesheetSelectable picks entry ids from it, and timesheetFilterView builds filter
 * choices and the batch bar straight from the store. The fixture's result() moves the revision on
 * every call, so each query builds a new result. The caching test instead calls resultFor with
 * fixed revisions to show when a result is reused. Every query passes the fixed timesheetNow as
 * the current time.
 */
#include "core/views/timesheet_view.hpp"

#include "../timesheet/timesheet_workspace.hpp"
#include "store_fixture.hpp"

#include <string>
#include <vector>

namespace tallyhour {
namespace {

using testing::timesheetNow;

// Adds view helpers to StoreFixture, which supplies store, i18n and load() used unqualified here.
class TimesheetView : public testing::StoreFixture {
protected:
  // The state may have changed since the last query: each one is for a new revision.
  std::shared_ptr<const TimesheetResult> result(const Json& filter)
  {
    return results.resultFor(store->state(), ++revision, i18n.language(), filter, timesheetNow);
  }

  // Each call builds a new result, so two pages of the same filter are cut from separately built
  // results rather than from one cached result.
  Json view(const Json& filter, TimesheetPage page = {}) { return timesheetRows(*result(filter), page); }

  // An empty batchProjectId means no project is chosen in the batch bar, which then offers only
  // the global activities (see the batch bar test).
  Json filterView(const Json& filter, std::string_view batchProjectId = "")
  {
    return timesheetFilterView(*store, i18n, timesheetNow, filter, batchProjectId);
  }

  // Keeps the order of the choices, so the tests check ordering as well as membership.
  static std::vector<std::string> values(const Json& choices)
  {
    std::vector<std::string> list;
    for (const auto& item : choices)
      list.push_back(item["value"]);
    return list;
  }

  static std::vector<std::string> labels(const Json& choices)
  {
    std::vector<std::string> list;
    for (const auto& item : choices)
      list.push_back(item["label"]);
    return list;
  }

  // Row ids in the order the page serves them, which is the order the range and selection tests
  // rely on.
  static std::vector<std::string> rowIds(const Json& view)
  {
    std::vector<std::string> list;
    for (const auto& row : view["rows"])
      list.push_back(row["entryId"]);
    return list;
  }

  // One cache per test, because gtest builds a new fixture for each TEST_F.
  TimesheetResults results;
  // Starts at 0, so the first result() call asks for revision 1.
  std::int64_t revision = 0;
};

TEST_F(TimesheetView, ServesPagesWithKeyFiguresAndRowDecisions)
{
  load(testing::timesheetWorkspace());
  // total counts every match and is not capped by the page limit of 2.
  const Json all = view(Json{{"period", "all"}}, {.offset = 0, .limit = 2});
  EXPECT_EQ(all["total"], 5);
  // 6.5 hours in milliseconds: 6.5 × 3,600,000 = 23,400,000.
  EXPECT_EQ(all["totalMs"], 6.5 * 3'600'000);
  EXPECT_EQ(rowIds(all), (std::vector<std::string>{"s1", "a1"}));
  EXPECT_EQ(rowIds(view(Json{{"period", "all"}}, {.offset = 2, .limit = 2})),
            (std::vector<std::string>{"w2", "w1"}));
  EXPECT_EQ(rowIds(view(Json{{"period", "all"}}, {.offset = 4, .limit = 50})),
            (std::vector<std::string>{"a2"}));
  // An offset past the last of the 5 rows gives an empty array, not an error.
  EXPECT_EQ(view(Json{{"period", "all"}}, {.offset = 9, .limit = 50})["rows"], Json::array());
  // The empty message is null whenever at least one row matches.
  EXPECT_EQ(all["empty"], nullptr);

  const Json row = all["rows"][0];
  EXPECT_EQ(row["projectName"], "Solo");
  EXPECT_EQ(row["activityName"], "Old");
  EXPECT_EQ(row["selectable"], true);
  EXPECT_EQ(row["can"]["restart"], false);
  // The first invoiced row cannot be selected and carries an i18n key as the reason its edit is
  // refused.
  const Json invoiced = view(Json{{"status", "invoiced"}})["rows"][0];
  EXPECT_EQ(invoiced["selectable"], false);
  EXPECT_EQ(invoiced["reasons"]["edit"], "timesheet.invoicedLocked");
}

TEST_F(TimesheetView, OffersTheFilterChoicesAndFallsBackWhenOneDisappears)
{
  load(testing::timesheetWorkspace());
  const Json plain = filterView(Json::object());
  EXPECT_EQ(values(plain["choices"]["periods"]),
            (std::vector<std::string>{"today", "week", "month", "all", "custom"}));
  EXPECT_EQ(labels(plain["choices"]["customers"]),
            (std::vector<std::string>{"All customers", "No customer", "ACME", "Beta GmbH"}));
  EXPECT_EQ(values(plain["choices"]["projects"]), (std::vector<std::string>{"all", "app", "solo", "web"}));
  EXPECT_EQ(values(plain["choices"]["statuses"]), (std::vector<std::string>{"all", "open", "invoiced"}));
  // Without a project every activity, labelled with its project; archived ones last.
  EXPECT_EQ(labels(plain["choices"]["activities"]),
            (std::vector<std::string>{"All activities", "No activity", "Design (Web)", "Dev (App)", "Meeting",
                                      "Old (archived)"}));
  // With one, its activities and the global ones.
  EXPECT_EQ(
      labels(filterView(Json{{"projectId", "web"}})["choices"]["activities"]),
      (std::vector<std::string>{"All activities", "No activity", "Design", "Meeting", "Old (archived)"}));

  // The filter as it applies, with the custom days' defaults; a vanished choice reads as all.
  const Json gone = filterView(Json{{"projectId", "web"}, {"activityId", "dev"}, {"customerId", "gone"}});
  // dev is an App activity and is not offered for web (see the choices above), so it falls back to
  // all.
  EXPECT_EQ(gone["filter"]["activityId"], "all");
  EXPECT_EQ(gone["filter"]["customerId"], "all");
  // Without from and to in the filter, the custom days take their default bounds.
  EXPECT_EQ(gone["filter"]["from"], "2026-03-01");
  EXPECT_EQ(gone["filter"]["to"], "2026-03-15");
  // The reset filter is the default one: this month, every other choice set to all, and an empty
  // search.
  EXPECT_EQ(plain["reset"], Json::parse(R"({"period": "month", "from": "2026-03-01", "to": "2026-03-15",
      "customerId": "all", "projectId": "all", "activityId": "all", "status": "all", "search": ""})"));
}

TEST_F(TimesheetView, SaysWhyNothingIsShown)
{
  load(testing::timesheetWorkspace());
  // The workspace has entries but none today, so the message speaks of the filter.
  EXPECT_EQ(view(Json{{"period", "today"}})["empty"], "No entries for the current filter selection.");
  load("{}");
  // With no entries at all, a different message explains where entries will appear.
  EXPECT_EQ(view(Json::object())["empty"], "Once time entries exist, they appear here across projects.");
}

TEST_F(TimesheetView, TheBatchBarOffersTheActivitiesOfTheChosenProjectOrTheGlobalOnes)
{
  load(testing::timesheetWorkspace());
  const Json none = filterView(Json::object())["batch"];
  EXPECT_EQ(values(none["projects"]), (std::vector<std::string>{"app", "solo", "web"}));
  // Without a batch project only "No activity" (value "") and the global meet are offered.
  EXPECT_EQ(values(none["activities"]), (std::vector<std::string>{"", "meet"}));
  EXPECT_EQ(none["activities"][0]["label"], "No activity");
  EXPECT_EQ(values(filterView(Json::object(), "web")["batch"]["activities"]),
            (std::vector<std::string>{"", "design", "meet"}));
}

TEST_F(TimesheetView, SelectAllVisibleTakesEverySelectableMatchAndTheBatchSkipsInvoicedOnes)
{
  load(testing::timesheetWorkspace());
  const auto selectable = [&](const Json& filter) {
    return timesheetSelectable(*result(filter))["entryIds"].get<std::vector<std::string>>();
  };
  // The all-period rows are s1, a1, w2, w1, a2; the invoiced w2 is dropped from the selection.
  EXPECT_EQ(selectable(Json{{"period", "all"}}), (std::vector<std::string>{"s1", "a1", "w1", "a2"}));
  EXPECT_EQ(selectable(Json{{"customerId", "acme"}}), (std::vector<std::string>{"w1"}));
  EXPECT_TRUE(selectable(Json{{"status", "invoiced"}}).empty());

  // A Shift range between two rows, wherever they are in the list; invoiced rows in between stay out.
  struct Range {
    const char* anchor;
    const char* entry;
    std::vector<std::string> ids;
  };
  // In a1 to w1 the invoiced w2 lies between them and is left out. An unknown target entry selects
  // nothing, while an unknown or empty anchor selects just the target.
  const Range ranges[] = {
      {"a1", "w1", {"a1", "w1"}}, {"w1", "s1", {"s1", "a1", "w1"}}, // upwards
      {"", "a1", {"a1"}},                                           // no anchor yet
      {"gone", "a2", {"a2"}},                                       // the anchor left the list
      {"s1", "gone", {}},
  };
  // One result serves every range, as a page being served would.
  const auto all = result(Json{{"period", "all"}});
  for (const Range& range : ranges) {
    SCOPED_TRACE(std::string(range.anchor) + " to " + range.entry);
    EXPECT_EQ(
        timesheetSelectable(*all, range.anchor, range.entry)["entryIds"].get<std::vector<std::string>>(),
        range.ids);
  }

  // An invoiced entry that reaches the batch anyway is left out and counted.
  const auto result = store->batchUpdateEntries({"w1", "w2", "s1"}, Json{{"billable", false}});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->changed.size(), 2U);
  EXPECT_EQ(result->skipped, 1);
  EXPECT_TRUE(store->findEntry("w2")->billable);
  EXPECT_FALSE(store->findEntry("w1")->billable);
}

// Pages, ranges and the export read the result of their filter; only a change of the state, the
// filter, the period's bounds or the language walks the entries again.
TEST_F(TimesheetView, KeepsTheResultUntilStateFilterPeriodOrLanguageChange)
{
  load(testing::timesheetWorkspace());
  const Json today = Json{{"period", "today"}};
  const auto first = results.resultFor(store->state(), 1, Language::en, today, timesheetNow);
  // Same revision, language, filter and time give back the same shared result object.
  EXPECT_EQ(results.resultFor(store->state(), 1, Language::en, today, timesheetNow), first);
  EXPECT_NE(results.resultFor(store->state(), 2, Language::en, today, timesheetNow), first);
  const auto second = results.resultFor(store->state(), 2, Language::en, today, timesheetNow);
  EXPECT_NE(results.resultFor(store->state(), 2, Language::de, today, timesheetNow), second);
  const auto german = results.resultFor(store->state(), 2, Language::de, today, timesheetNow);
  // One day later (86,400,000 ms) moves today's bounds, so a new result is built.
  EXPECT_NE(results.resultFor(store->state(), 2, Language::de, today, timesheetNow + 86'400'000), german);
  const auto nextDay = results.resultFor(store->state(), 2, Language::de, today, timesheetNow + 86'400'000);
  EXPECT_NE(
      results.resultFor(store->state(), 2, Language::de, Json{{"period", "week"}}, timesheetNow + 86'400'000),
      nextDay);

  // A result holds its own state: a later change does not move the rows under a page being served.
  const auto before =
      results.resultFor(store->state(), 3, Language::en, Json{{"period", "all"}}, timesheetNow);
  // Deleting s1 after before was built must not change what before serves.
  ASSERT_TRUE(store->deleteEntry("s1").has_value());
  EXPECT_EQ(timesheetRows(*before, {})["total"], 5);
  EXPECT_EQ(timesheetRows(
                *results.resultFor(store->state(), 4, Language::en, Json{{"period", "all"}}, timesheetNow),
                {})["total"],
            4);
}

} // namespace
} // namespace tallyhour
