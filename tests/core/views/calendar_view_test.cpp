/*
 * Tests the calendar views built from the timesheet workspace fixture, read at the fixed instant
 * timesheetNow. The views checked are the week and day grid, the year heat map with its day
 * details, and drag decisions. Also checked are the context-menu actions (duplicate, move to a
 * project, draw), fit candidates, the filter and brush choices, and the stored preferences. The
 * fixture's week helper wraps a CalendarRequest around calendarWeekView. segments and dayTotals
 * flatten that view's Json into short strings and numbers, so one comparison can check a whole
 * week.
 */
#include "core/views/calendar_view.hpp"

#include "../timesheet/timesheet_workspace.hpp"
#include "core/calendar/calendar_actions.hpp"
#include "core/calendar/calendar_preferences.hpp"
#include "core/calendar/local_date.hpp"
#include "store_fixture.hpp"
#include "time_units.hpp"

#include <string>
#include <vector>

namespace tallyhour {
namespace {

using testing::timesheetNow;

using testing::hour;

// The timesheet workspace with more entries after its last one.
std::string withEntries(std::string workspace, const std::string& entries)
{
  // Inserts the extra entries right after the text of the workspace's last entry. If that text is
  // missing, find returns npos and std::string::replace throws std::out_of_range.
  const std::string last = R"("note": "Review"})";
  return workspace.replace(workspace.find(last), last.size(), last + ", " + entries);
}

class CalendarView : public testing::StoreFixture {
protected:
  // By default there is no filter, no targets and a week span, always read at timesheetNow.
  Json week(LocalDate date, const Json& filter = Json::object(), std::vector<std::string> targets = {},
            CalendarSpan span = CalendarSpan::week)
  {
    CalendarRequest request;
    request.span = span;
    request.date = date;
    request.filter = filter;
    request.targets = std::move(targets);
    return calendarWeekView(*store, i18n, timesheetNow, request);
  }

  // "s1 5 23:30-1440 >" per segment: entry (or "live"), day column, grid minutes, continuation marks.
  static std::vector<std::string> segments(const Json& view)
  {
    std::vector<std::string> list;
    for (const Json& segment : view["segments"]) {
      // A segment without an entry id is the running timer's row.
      const std::string id = segment["entryId"].is_null() ? "live" : segment["entryId"].get<std::string>();
      list.push_back(id + " " + std::to_string(segment["day"].get<int>()) + " " +
                     std::to_string(segment["startMinute"].get<int>()) + "-" +
                     std::to_string(segment["endMinute"].get<int>()) +
                     (segment["continuesBefore"].get<bool>() ? " <" : "") +
                     (segment["continuesAfter"].get<bool>() ? " >" : ""));
    }
    return list;
  }

  static std::vector<Time> dayTotals(const Json& view)
  {
    std::vector<Time> totals;
    for (const Json& day : view["days"])
      totals.push_back(day["totalMs"]);
    return totals;
  }
};

TEST_F(CalendarView, AWeekShowsItsEntriesCutPerDayWithTotalsAndDecisions)
{
  load(testing::timesheetWorkspace());
  const Json view = week(LocalDate{2026, 3, 12});
  // The week of Thursday 12 March 2026 is ISO week 11. It runs Monday 9 to Sunday 15.
  EXPECT_EQ(view["title"], "CW 11");
  EXPECT_EQ(view["from"], "2026-03-09");
  EXPECT_EQ(view["to"], "2026-03-15");
  // Day columns count from Monday as 0. s1 starts Saturday at 23:30 (minute 1410) and lasts an
  // hour, so it is cut at midnight into two half-hour segments with continuation marks.
  EXPECT_EQ(segments(view),
            (std::vector<std::string>{"w2 1 840-900", "a1 3 600-720", "s1 5 1410-1440 >", "s1 6 0-30 <"}));
  // Each cut piece counts on its own day: w2 gives 1 h on Tuesday, a1 gives 2 h on Thursday, s1
  // gives 0.5 h on Saturday and 0.5 h on Sunday, 4 h in all.
  EXPECT_EQ(dayTotals(view), (std::vector<Time>{0, hour, 0, 2 * hour, 0, hour / 2, hour / 2}));
  EXPECT_EQ(view["totalMs"], 4 * hour);
  const Json& invoiced = view["segments"][0];
  // Decision reasons are left as text keys here, untranslated.
  EXPECT_EQ(invoiced["reasons"]["edit"], "calendar.invoicedLocked");
  EXPECT_EQ(invoiced["can"]["move"], false);
  EXPECT_EQ(invoiced["can"]["delete"], false);
  EXPECT_EQ(view["segments"][1]["hue"], 140); // no colour: green
  // The base workspace has nothing overlapping a1, so there is nothing to fit it against. Compare
  // the fit test below, where added overlaps make this true.
  EXPECT_EQ(view["segments"][1]["can"]["fit"], false);

  // Filters: a customer, no customer, a project that is gone (counts as all).
  EXPECT_EQ(segments(week(LocalDate{2026, 3, 12}, Json{{"customerId", "beta"}})),
            (std::vector<std::string>{"a1 3 600-720"}));
  EXPECT_EQ(segments(week(LocalDate{2026, 3, 12}, Json{{"customerId", "none"}})),
            (std::vector<std::string>{"s1 5 1410-1440 >", "s1 6 0-30 <"}));
  // An unknown project id is not an empty filter. It is reset to all customers and all projects.
  const Json gone = week(LocalDate{2026, 3, 12}, Json{{"projectId", "gone"}});
  EXPECT_EQ(gone["filter"], (Json{{"customerId", "all"}, {"projectId", "all"}}));
  EXPECT_EQ(gone["segments"].size(), 4U);

  // The day view of the Sunday shows the tail of the night entry.
  EXPECT_EQ(segments(week(LocalDate{2026, 3, 15}, Json::object(), {}, CalendarSpan::day)),
            (std::vector<std::string>{"s1 0 0-30 <"}));
}

TEST_F(CalendarView, OpeningOnTargetsShowsTheEarliestsWeekWithoutFilters)
{
  load(testing::timesheetWorkspace());
  // The target "missing" is dropped. Of the rest, w1 (2 March) is earlier than a1 (12 March), so
  // the view opens on w1's week.
  const Json view = week(LocalDate{2026, 3, 12}, Json{{"projectId", "app"}}, {"a1", "missing", "w1"});
  EXPECT_EQ(view["from"], "2026-03-02");
  EXPECT_EQ(view["highlight"], (Json{"w1", "a1"}));
  // That is 8:30, half an hour before w1 starts at 9:00 (minute 540).
  EXPECT_EQ(view["scrollMinute"], 9 * 60 - 30);
  // The filter on "App" is set aside: the week shows the target of "Web".
  EXPECT_EQ(segments(view), (std::vector<std::string>{"w1 0 540-630"}));
  EXPECT_EQ(view["filter"], (Json{{"customerId", "all"}, {"projectId", "all"}}));
  EXPECT_EQ(view["segments"][0]["highlighted"], true);
  // When no target exists, the requested date's own week is shown.
  EXPECT_EQ(week(LocalDate{2026, 3, 12}, Json::object(), {"missing"})["from"], "2026-03-09");

  // Asked for a day, an opening on targets still shows the earliest one's whole week.
  const Json fromDay = week(LocalDate{2026, 3, 15}, Json::object(), {"a1", "w1"}, CalendarSpan::day);
  // The day span is replaced by a week only when a target is found; with none, the line below
  // stays a day view.
  EXPECT_EQ(fromDay["view"], "week");
  EXPECT_EQ(fromDay["from"], "2026-03-02");
  EXPECT_EQ(fromDay["to"], "2026-03-08");
  EXPECT_EQ(fromDay["days"].size(), 7U);
  EXPECT_EQ(week(LocalDate{2026, 3, 15}, Json::object(), {"missing"}, CalendarSpan::day)["view"], "day");
}

TEST_F(CalendarView, TheRunningTimerIsALiveRowThatCannotBeEdited)
{
  // The timer started one hour before timesheetNow, so its live row spans 11:00 to 12:00.
  load(testing::timesheetWorkspace(R"("activeTimer": {"projectId": "app", "startedAt": )" +
                                   std::to_string(timesheetNow - hour) + "}"));
  const Json view = week(LocalDate{2026, 3, 15});
  const Json& live = view["segments"].back();
  EXPECT_EQ(live["kind"], "live");
  EXPECT_EQ(live["startMinute"], 11 * 60);
  EXPECT_EQ(live["endMinute"], 12 * 60);
  EXPECT_EQ(live["can"]["edit"], false);
  EXPECT_EQ(live["can"]["duplicate"], false);
  EXPECT_EQ(live["reasons"]["edit"], "calendar.running");
  // With the timer running no entry can be edited; the live row follows the filters.
  EXPECT_EQ(view["segments"][1]["entryId"], "a1");
  EXPECT_EQ(view["segments"][1]["reasons"]["edit"], "entries.timerRunning");
  // The web filter keeps only w2. The live row, on project app, is filtered out with a1.
  EXPECT_EQ(week(LocalDate{2026, 3, 15}, Json{{"projectId", "web"}})["segments"].size(), 1U);
}

TEST_F(CalendarView, TheYearCountsEachEntryOnTheDayItStartsAgainstTheWorkday)
{
  const Time nineHours = 9 * hour;
  // The workday is 480 to 1020 minutes, 8:00 to 17:00, which is 9 h. "full" fills it exactly;
  // "over" exceeds it by 15 minutes.
  load(withEntries(
      testing::timesheetWorkspace(R"("settings": {"workdayStartMinutes": 480, "workdayEndMinutes": 1020})"),
      R"({"id": "full", "projectId": "web", "startTime": )" +
          std::to_string(localInstant({2026, 4, 1}, 8, 0)) + R"(, "durationMs": )" +
          std::to_string(nineHours) + R"(}, {"id": "over", "projectId": "web", "startTime": )" +
          std::to_string(localInstant({2026, 4, 2}, 8, 0)) + R"(, "durationMs": )" +
          std::to_string(nineHours + 15 * 60'000) + "}"));
  const Json year = calendarYearView(*store, i18n, timesheetNow, 2026, Json::object());
  const Json& days = year["days"];
  EXPECT_EQ(days["2026-03-14"]["trackedMs"], hour); // starts at 23:30, runs into the 15th
  // s1's whole hour counts on the 14th, where it starts, so the 15th has no occupied entry.
  EXPECT_FALSE(days.contains("2026-03-15"));
  EXPECT_EQ(days["2026-04-01"]["strength"], 100);
  EXPECT_EQ(days["2026-04-01"]["overfull"], false);
  EXPECT_EQ(days["2026-04-01"]["utilization"], "Utilization 100 %");
  EXPECT_EQ(days["2026-04-02"]["overfull"], true);
  EXPECT_EQ(days["2026-03-12"]["strength"], 36); // 18 + 82 × 2 h / 9 h = 36.2
  const Json details = calendarDayDetails(*store, i18n, {2026, 3, 12}, Json::object());
  EXPECT_EQ(details["projects"], (Json::array({Json{{"name", "App"}, {"durationMs", 2 * hour}}})));
  // a1's 2 h against the 9 h workday is 22.2 %, shown rounded down to 22.
  EXPECT_EQ(details["utilization"], "Utilization 22 %");
  // a1's project app belongs to Beta GmbH, so the ACME filter leaves no projects that day.
  EXPECT_EQ(calendarDayDetails(*store, i18n, {2026, 3, 12}, Json{{"customerId", "acme"}})["projects"],
            Json::array());
  // The times are the language's short times (with a narrow space before "AM" in English).
  const std::string legend = year["legend"];
  EXPECT_TRUE(
      legend.starts_with("The stronger the colour, the fuller the day (measured against the workday 8:00"))
      << legend;
  EXPECT_TRUE(legend.ends_with("5:00\u202fPM). Red border: more than the workday.")) << legend;
  EXPECT_EQ(year["empty"], nullptr);
  // January 2026 begins on a Thursday: its first row starts on Monday 29 December, ISO week 1.
  EXPECT_EQ(year["months"][0]["weeks"][0]["days"][0], "2025-12-29");
  EXPECT_EQ(year["months"][0]["weeks"][0]["week"], 1);
  EXPECT_EQ(year["months"].size(), 12U);
  // Five rows, 29 December to 1 February, would hold every January day, yet six are returned.
  EXPECT_EQ(year["months"][0]["weeks"].size(), 6U);

  // Only s1 is on project solo, so only its start day, the 14th, remains.
  EXPECT_EQ(calendarYearView(*store, i18n, timesheetNow, 2026, Json{{"projectId", "solo"}})["days"].size(),
            1U);
  // A year with no entries carries the empty text in place of null.
  EXPECT_EQ(calendarYearView(*store, i18n, timesheetNow, 2025, Json::object())["empty"],
            "No occupied days in this year.");
}

TEST_F(CalendarView, DragsAreDecidedWithTheirRefusalTexts)
{
  // This blocks 12:00 to 13:00 on 12 March.
  load(testing::timesheetWorkspace(R"("blockedAreas": [{"id": "lunch", "startTime": )" +
                                   std::to_string(localInstant({2026, 3, 12}, 12, 0)) +
                                   R"(, "durationMs": 3600000}])"));
  DragRequest request;
  request.action = DragAction::move;
  request.itemStart = localInstant({2026, 3, 12}, 10, 0);
  request.itemEnd = request.itemStart + 2 * hour;
  request.anchor = {{2026, 3, 12}, 600};
  // The pointer moved from minute 600 to 660, so the 10:00–12:00 entry would become 11:00–13:00
  // and overlap the blocked lunch hour.
  request.current = {{2026, 3, 12}, 660};
  request.distancePx = 40;
  const Json refused = calendarDragView(*store, i18n, request);
  EXPECT_EQ(refused["refusal"], "There is a blocked area there. The entry stays where it was.");
  request.kind = DraggedKind::blockedArea;
  request.itemStart = localInstant({2026, 3, 12}, 12, 0);
  request.itemEnd = request.itemStart + hour;
  request.anchor = {{2026, 3, 12}, 720};
  // Here the drag moves back from minute 720 to 600, so the 12:00–13:00 area would become
  // 10:00–11:00. That time is not free, since a1 runs from 10:00 to 12:00 that day.
  request.current = {{2026, 3, 12}, 600};
  EXPECT_EQ(calendarDragView(*store, i18n, request)["refusal"],
            "Blocked areas only go on free time. It stays where it was.");
}

TEST_F(CalendarView, ContextMenuActionsChooseProjectActivityAndStart)
{
  // The selected project solo is the drawing fallback. The blocked area sits on 13 March from
  // 10:00 to 11:00.
  load(testing::timesheetWorkspace(
      R"("selectedProjectId": "solo", "blockedAreas": [{"id": "b", "startTime": )" +
      std::to_string(localInstant({2026, 3, 13}, 10, 0)) + R"(, "durationMs": 3600000}])"));
  // The next day's 10:00 is blocked until 11:00: the copy moves past it.
  const auto next = duplicateEntry(*store, i18n, "a1", DuplicateDay::next);
  ASSERT_TRUE(next.has_value()) << next.error().message;
  EXPECT_EQ(next->startTime, localInstant({2026, 3, 13}, 11, 0));
  EXPECT_EQ(next->activityId, "dev");
  EXPECT_EQ(next->billable, false);
  const auto same = duplicateEntry(*store, i18n, "a1", DuplicateDay::same);
  ASSERT_TRUE(same.has_value());
  // a1 ends at 12:00, so the copy on its own day starts right after it.
  EXPECT_EQ(same->startTime, localInstant({2026, 3, 12}, 12, 0));
  const auto previous = duplicateEntry(*store, i18n, "w2", DuplicateDay::previous);
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->startTime, localInstant({2026, 3, 9}, 14, 0));
  // w2 is invoiced (see the locked segment above), yet its copy is not.
  EXPECT_FALSE(previous->invoiced);
  EXPECT_EQ(duplicateEntry(*store, i18n, "gone", DuplicateDay::same).error().code, "entryNotFound");

  // Moving to another project keeps a global activity and drops one of the old project.
  const auto moved = moveEntryToProject(*store, i18n, "w1", "app");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->activityId, std::nullopt);
  const auto global = moveEntryToProject(*store, i18n, "a2", "web");
  ASSERT_TRUE(global.has_value());
  EXPECT_EQ(global->projectId, "web");

  // Drawing: the brush, else the project filter, else the selected project.
  CalendarFilter filter;
  EXPECT_EQ((*drawingProject(*store, i18n, "app", filter))->id, "app");
  // The brush "gone" does not exist and the filter is all, so the selected project solo is used.
  EXPECT_EQ((*drawingProject(*store, i18n, "gone", filter))->id, "solo");
  filter.projectId = "web";
  EXPECT_EQ((*drawingProject(*store, i18n, "", filter))->id, "web");
  const auto drawn = addDrawnEntry(*store, i18n, "", filter, localInstant({2026, 3, 16}, 9, 0),
                                   localInstant({2026, 3, 16}, 9, 15));
  ASSERT_TRUE(drawn.has_value());
  EXPECT_EQ(drawn->projectId, "web");
  EXPECT_EQ(drawn->note, "");
  // 10:00 on 13 March lies in the blocked area, so drawing there is refused with an error code.
  EXPECT_EQ(addDrawnEntry(*store, i18n, "", filter, localInstant({2026, 3, 13}, 10, 0),
                          localInstant({2026, 3, 13}, 10, 15))
                .error()
                .code,
            "entryOnBlockedArea");
}

TEST_F(CalendarView, NothingToDrawWithoutAnyProject)
{
  load(R"({"projects": []})");
  const auto project = drawingProject(*store, i18n, "", CalendarFilter{});
  ASSERT_FALSE(project.has_value());
  EXPECT_EQ(project.error().message, "Please select a project first.");
  // The same refusal text is put into the week view, so drawing can be disabled before an attempt.
  EXPECT_EQ(week(LocalDate{2026, 3, 12})["drawRefusal"], "Please select a project first.");
}

TEST_F(CalendarView, FitInWorksAgainstTheOverlappingEntriesThatPassTheFilter)
{
  load(withEntries(testing::timesheetWorkspace(),
                   R"({"id": "x", "projectId": "web", "startTime": 1773307800000,
       "durationMs": 3600000}, {"id": "y", "projectId": "solo", "startTime": 1773309600000, "durationMs": 600000})"));
  const RecordLookup lookup(store->state());
  const TimeEntry& a1 = *store->findEntry("a1");
  // x (web) and y (solo) both overlap a1. With the ACME filter only x is left, because solo has no
  // customer.
  EXPECT_EQ(fitCandidates(*store, lookup, a1, CalendarFilter{}), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(fitCandidates(*store, lookup, a1, CalendarFilter{"acme", "all"}),
            (std::vector<std::string>{"x"}));
  const Json view = week(LocalDate{2026, 3, 12});
  for (const Json& segment : view["segments"]) {
    if (segment["entryId"] == "a1") {
      EXPECT_EQ(segment["can"]["fit"], true);
    }
  }
}

TEST_F(CalendarView, OffersTheFilterChoicesAndTheBrushProjectsByCustomer)
{
  load(testing::timesheetWorkspace());
  const Json choices = calendarChoices(*store, i18n);
  // "All customers" and "No customer" come first, then the customers themselves.
  EXPECT_EQ(choices["customers"], (Json::array({Json{{"value", "all"}, {"label", "All customers"}},
                                                Json{{"value", "none"}, {"label", "No customer"}},
                                                Json{{"value", "acme"}, {"label", "ACME"}},
                                                Json{{"value", "beta"}, {"label", "Beta GmbH"}}})));
  EXPECT_EQ(choices["projects"].size(), 4U);
  // The brush groups projects under their customer, with projects without a customer first.
  EXPECT_EQ(choices["brush"],
            (Json::array({Json{{"label", "No customer"},
                               {"projects", Json::array({Json{{"value", "solo"}, {"label", "Solo"}}})}},
                          Json{{"label", "ACME"},
                               {"projects", Json::array({Json{{"value", "web"}, {"label", "Web"}}})}},
                          Json{{"label", "Beta GmbH"},
                               {"projects", Json::array({Json{{"value", "app"}, {"label", "App"}}})}}})));
}

TEST(CalendarPreferencesTest, RemembersWhatIsGivenAndReadsTheRestAsDefaults)
{
  SessionStore settings;
  // Empty settings read back as the default preferences.
  EXPECT_EQ(readCalendarPreferences(settings, ""), CalendarPreferences{});
  ASSERT_TRUE(saveCalendarPreferences(
                  settings, "", {.view = "year", .filter = Json{{"projectId", "p"}}, .brushProjectId = "b"})
                  .has_value());
  const CalendarPreferences stored = readCalendarPreferences(settings, "");
  EXPECT_EQ(stored.view, "year");
  EXPECT_EQ(stored.filter, (Json{{"projectId", "p"}}));
  EXPECT_EQ(stored.brushProjectId, "b");
  // The filters and the brush belong to a workspace, the view to all of them.
  EXPECT_EQ(readCalendarPreferences(settings, "@second").brushProjectId, "");
  EXPECT_EQ(readCalendarPreferences(settings, "@second").view, "year");
  ASSERT_TRUE(settings.set(calendarViewKey, "month").has_value());
  ASSERT_TRUE(settings.set(calendarFiltersKey, "{broken").has_value());
  // A view value it does not accept, and filters that are not valid JSON, read back as "week" and
  // an empty object instead of failing.
  EXPECT_EQ(readCalendarPreferences(settings, "").view, "week");
  EXPECT_EQ(readCalendarPreferences(settings, "").filter, Json::object());
}

} // namespace
} // namespace tallyhour
