/*
 * Tests how a timesheet filter is read and applied. readTimesheetFilter turns page JSON into a
 * filter, falling back for missing or unknown choices. matchTimesheet applies that filter to the
 * fixture workspace at timesheetNow, and rowDecisions says which actions a single row allows. The
 * fixture's match helper builds a new RecordLookup from the store on every call and shares one
 * SearchTexts member across calls. Results are compared as lists of entry ids.
 */
#include "core/timesheet/timesheet_query.hpp"

#include "store_fixture.hpp"
#include "timesheet_workspace.hpp"

#include <string>
#include <vector>

namespace tallyhour {
namespace {

using testing::timesheetNow;

class TimesheetQuery : public testing::StoreFixture {
protected:
  // Positions index into the store's entries vector, so they only mean something against the state
  // the match ran on.
  std::vector<std::string> ids(const TimesheetMatch& match) const
  {
    std::vector<std::string> list;
    for (const std::size_t position : match.positions)
      list.push_back(store->state().entries[position].id);
    return list;
  }

  TimesheetMatch match(const Json& filterJson)
  {
    const RecordLookup lookup(store->state());
    return matchTimesheet(lookup, i18n, readTimesheetFilter(lookup, filterJson, timesheetNow), timesheetNow,
                          texts);
  }

  SearchTexts texts;
};

TEST_F(TimesheetQuery, FiltersAndSearchLetTheMatchingEntriesThroughNewestFirst)
{
  load(testing::timesheetWorkspace());
  struct Case {
    const char* filter;
    std::vector<std::string> ids;
  };
  // Now is Sunday 2026-03-15, so the week starts on Monday the 9th and drops w1 of the 2nd. today
  // is empty because periods go by start time. A custom "to" is inclusive, and a "to" before the
  // "from" leaves only the from day's s1 instead of swapping the bounds. Search words must all
  // match across note and joined names, including the No activity label. Because dev belongs to
  // App, activityId dev with projectId web falls back to all activities.
  const Case cases[] = {
      {"{}", {"s1", "a1", "w2", "w1"}}, // this month
      {R"({"period": "all"})", {"s1", "a1", "w2", "w1", "a2"}},
      {R"({"period": "week"})", {"s1", "a1", "w2"}},
      {R"({"period": "today"})", {}}, // s1 runs into today but started yesterday
      {R"({"period": "custom", "from": "2026-03-14", "to": "2026-03-01"})", {"s1"}},
      // The custom days not sent yet: the first of this month up to today.
      {R"({"period": "custom"})", {"s1", "a1", "w2", "w1"}},
      {R"({"period": "custom", "from": "2026-03-10"})", {"s1", "a1", "w2"}},
      {R"({"period": "custom", "from": "2026-02-27", "to": "2026-03-02"})", {"w1", "a2"}},
      {R"({"customerId": "none"})", {"s1"}},
      {R"({"customerId": "acme"})", {"w2", "w1"}},
      {R"({"projectId": "app", "period": "all"})", {"a1", "a2"}},
      {R"({"activityId": "none", "period": "all"})", {"a2"}},
      {R"({"activityId": "meet"})", {"w2"}},
      {R"({"status": "open"})", {"s1", "a1", "w1"}},
      {R"({"status": "invoiced"})", {"w2"}},
      // Search: note, activity, project and customer name, case-insensitive, also across the joins.
      {R"({"search": "MÜLLER"})", {"w2"}},
      {R"({"search": "acme"})", {"w2", "w1"}},
      {R"({"search": "dev"})", {"a1"}},
      {R"({"search": "=sum design"})", {"w1"}},
      {R"({"search": "meeting web acme"})", {"w2"}},
      {R"({"search": "no activity", "period": "all"})", {"a2"}},
      {R"({"search": "beta", "status": "open", "period": "all"})", {"a1", "a2"}},
      {R"({"search": "nothing like this"})", {}},
      // Choices that are no longer offered fall back to all.
      {R"({"customerId": "gone", "projectId": "gone"})", {"s1", "a1", "w2", "w1"}},
      {R"({"projectId": "web", "activityId": "dev"})", {"w2", "w1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(ids(match(Json::parse(c.filter))), c.ids);
  }
  // This month holds s1 at 1 h, a1 at 2 h, w2 at 1 h and w1 at 1.5 h. That is 5.5 h, or 19'800'000
  // ms.
  EXPECT_EQ(match(Json::object()).totalMs, (1 + 2 + 1 + 1.5) * 3'600'000);
}

TEST_F(TimesheetQuery, TheFilterReadsBackWithItsFallbacks)
{
  load(testing::timesheetWorkspace());
  const RecordLookup lookup(store->state());
  struct Case {
    const char* sent;
    const char* applied;
  };
  // Bad values fall back one by one. An unknown period or status, or a non-string customerId,
  // gives the defaults. An impossible date like 2026-02-30 gives the first of the month. A "to"
  // that is not a date becomes null, while a "to" sent as null counts as unsent and becomes today.
  const Case cases[] = {
      {"null", R"({"period": "month", "from": null, "to": null, "customerId": "all", "projectId": "all",
                   "activityId": "all", "status": "all", "search": ""})"},
      {R"({"period": "decade", "status": "paid", "customerId": 7})",
       R"({"period": "month", "from": null, "to": null, "customerId": "all", "projectId": "all",
           "activityId": "all", "status": "all", "search": ""})"},
      {R"({"period": "custom", "from": "2026-02-30", "to": "x", "projectId": "web", "activityId": "meet",
           "customerId": "none", "status": "open", "search": "Call"})",
       R"({"period": "custom", "from": "2026-03-01", "to": null, "customerId": "none", "projectId": "web",
           "activityId": "meet", "status": "open", "search": "Call"})"},
      // A custom period starts on the first of the month and ends today until the page sends days;
      // a "to" that was sent but is no date leaves just the "from" day.
      {R"({"period": "custom"})",
       R"({"period": "custom", "from": "2026-03-01", "to": "2026-03-15", "customerId": "all", "projectId": "all",
           "activityId": "all", "status": "all", "search": ""})"},
      {R"({"period": "custom", "from": "2026-03-04", "to": null})",
       R"({"period": "custom", "from": "2026-03-04", "to": "2026-03-15", "customerId": "all", "projectId": "all",
           "activityId": "all", "status": "all", "search": ""})"},
      {R"({"period": "custom", "to": ""})",
       R"({"period": "custom", "from": "2026-03-01", "to": null, "customerId": "all", "projectId": "all",
           "activityId": "all", "status": "all", "search": ""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    // Each case goes through toJson, so the expected JSON is the filter as it stands after all
    // fallbacks.
    EXPECT_EQ(toJson(readTimesheetFilter(lookup, Json::parse(c.sent), timesheetNow)), Json::parse(c.applied));
  }
}

TEST_F(TimesheetQuery, RowsSayWhatTheyAllow)
{
  struct Case {
    bool invoiced;
    bool archivedActivity;
    bool timerRunning;
    const char* decisions;
  };
  // An invoiced row cannot be selected and is locked for edit and delete, with the reason key the
  // caller passes in. An archived activity blocks only restart. With a timer running, edit is
  // refused, and the timer reason replaces the archived one for restart. reasons holds keys only
  // for refused actions.
  const Case cases[] = {
      {false, false, false,
       R"({"selectable": true, "can": {"edit": true, "delete": true, "restart": true}, "reasons": {}})"},
      {true, false, false,
       R"({"selectable": false, "can": {"edit": false, "delete": false, "restart": true},
           "reasons": {"edit": "timesheet.invoicedLocked", "delete": "timesheet.invoicedLocked"}})"},
      {false, true, false,
       R"({"selectable": true, "can": {"edit": true, "delete": true, "restart": false},
           "reasons": {"restart": "errors.activityArchived"}})"},
      {false, true, true,
       R"({"selectable": true, "can": {"edit": false, "delete": true, "restart": false},
           "reasons": {"edit": "entries.timerRunning", "restart": "errors.timerAlreadyRunning"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decisions);
    EntryRow row;
    row.invoiced = c.invoiced;
    row.activityArchived = c.archivedActivity;
    EXPECT_EQ(rowDecisions(row, c.timerRunning, "timesheet.invoicedLocked"), Json::parse(c.decisions));
  }
  // A row marked live is not selectable, checked here with a timer running.
  EntryRow live;
  live.live = true;
  EXPECT_EQ(rowDecisions(live, true, "timesheet.invoicedLocked")["selectable"], false);
}

} // namespace
} // namespace tallyhour
