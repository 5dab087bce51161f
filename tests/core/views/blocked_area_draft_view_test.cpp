/*
 * Tests blockedAreaFormView, which turns a blocked-area form draft and a change hint ("open",
 * "repeat" or "field") into several results: the normalized draft, the area it would save, a
 * problem key, and flags for saving, deleting, series and stored lock. Each test loads two areas:
 * a locked daily lunch series and a single dentist hour. The fixture clock is at 01:00 on
 * 2026-01-01 in Berlin. Drafts come from one default field set, so each case states only what it
 * changes.
 */
#include "core/views/blocked_area_draft_view.hpp"

#include "store_fixture.hpp"

#include <string>

namespace tallyhour {
namespace {

using BlockedAreaDraftView = testing::StoreFixture;

// Now is 01:00 on Thursday 2026-01-01 in Berlin. "lunch" is a locked daily series from 12:00 to
// 13:00, "dentist" a single hour on 2026-01-05 at 09:00.
constexpr const char* blockedAreaWorkspace = R"({"blockedAreas": [
  {"id": "lunch", "startTime": 1767265200000, "durationMs": 3600000, "label": "Lunch", "locked": true,
   "repeat": {"freq": "daily", "until": "2026-03-31"}},
  {"id": "dentist", "startTime": 1767600000000, "durationMs": 3600000, "label": "Dentist"}]})";

// update replaces whole top-level keys, so a case that passes weekdays replaces the default empty
// array instead of merging into it.
Json draft(const Json& changes)
{
  Json fields{{"areaId", nullptr},         {"date", "2026-01-01"}, {"time", "02:00"},
              {"duration", "60"},          {"label", ""},          {"repeat", "never"},
              {"weekdays", Json::array()}, {"until", ""},          {"locked", false}};
  fields.update(changes);
  return fields;
}

TEST_F(BlockedAreaDraftView, OpeningStartsANewAreaAtTheNextHourOrShowsTheStoredOne)
{
  load(blockedAreaWorkspace);
  // A new draft starts at the next full hour, 02:00 on the clock's day, with 60 minutes and no
  // repeat.
  const Json fresh = blockedAreaFormView(*store, clock.now(), Json{{"areaId", nullptr}}, "open");
  EXPECT_EQ(fresh["draft"], draft(Json::object()));
  EXPECT_EQ(fresh["area"], (Json{{"startTime", 1'767'229'200'000},
                                 {"durationMs", 3'600'000},
                                 {"label", ""},
                                 {"locked", false},
                                 {"repeat", nullptr}}));
  // A new area can be saved but has nothing stored to delete.
  EXPECT_TRUE(fresh["canSave"]);
  EXPECT_FALSE(fresh["canDelete"]);
  EXPECT_FALSE(fresh["series"]);
  EXPECT_FALSE(fresh["storedLocked"]);

  const Json lunch = blockedAreaFormView(*store, clock.now(), Json{{"areaId", "lunch"}}, "open");
  EXPECT_EQ(lunch["draft"], draft({{"areaId", "lunch"},
                                   {"time", "12:00"},
                                   {"label", "Lunch"},
                                   {"repeat", "daily"},
                                   {"until", "2026-03-31"},
                                   {"locked", true}}));
  EXPECT_TRUE(lunch["series"]);
  EXPECT_TRUE(lunch["storedLocked"]);
  // Locked: only the lock switch is saved, so even broken fields do not stop that, and it cannot go.
  const Json broken =
      blockedAreaFormView(*store, clock.now(), draft({{"areaId", "lunch"}, {"duration", "x"}}), "field");
  EXPECT_TRUE(broken["canSave"]);
  EXPECT_EQ(broken["problem"], nullptr);
  EXPECT_FALSE(broken["canDelete"]);

  const Json dentist = blockedAreaFormView(*store, clock.now(), Json{{"areaId", "dentist"}}, "open");
  EXPECT_EQ(dentist["draft"]["date"], "2026-01-05");
  EXPECT_EQ(dentist["draft"]["time"], "09:00");
  EXPECT_TRUE(dentist["canDelete"]);
  EXPECT_FALSE(dentist["series"]);
}

TEST_F(BlockedAreaDraftView, WeeklyWithoutWeekdayTakesTheWeekdayOfTheDate)
{
  load(blockedAreaWorkspace);
  struct Case {
    Json changes;
    const char* change;
    Json weekdays;
    Json repeat;
  };
  // Weekdays count from Monday as 0. 2026-01-01 is a Thursday, hence 3, and 2026-01-05 is a
  // Monday, hence 0. Sent weekdays come back sorted without repeats, and daily and weekdays
  // repeats carry none. An empty until becomes null, and an unknown freq such as monthly saves a
  // single area.
  const Case cases[] = {
      {{{"repeat", "weekly"}}, "repeat", {3}, {{"freq", "weekly"}, {"weekdays", {3}}, {"until", nullptr}}},
      {{{"repeat", "weekly"}, {"date", "2026-01-05"}},
       "repeat",
       {0},
       {{"freq", "weekly"}, {"weekdays", {0}}, {"until", nullptr}}},
      {{{"repeat", "weekly"}, {"weekdays", {4, 1, 1}}},
       "repeat",
       {1, 4},
       {{"freq", "weekly"}, {"weekdays", {1, 4}}, {"until", nullptr}}},
      {{{"repeat", "daily"}, {"until", "2026-02-01"}},
       "repeat",
       Json::array(),
       {{"freq", "daily"}, {"weekdays", Json::array()}, {"until", "2026-02-01"}}},
      {{{"repeat", "weekdays"}},
       "repeat",
       Json::array(),
       {{"freq", "weekdays"}, {"weekdays", Json::array()}, {"until", nullptr}}},
      {{{"repeat", "monthly"}}, "repeat", Json::array(), nullptr},
  };
  for (const auto& c : cases) {
    const Json form = blockedAreaFormView(*store, clock.now(), draft(c.changes), c.change);
    EXPECT_EQ(form["draft"]["weekdays"], c.weekdays) << c.changes.dump();
    EXPECT_EQ(form["area"]["repeat"], c.repeat) << c.changes.dump();
    EXPECT_EQ(form["series"], !c.repeat.is_null()) << c.changes.dump();
  }
}

TEST_F(BlockedAreaDraftView, InvalidFieldsNameTheirProblem)
{
  load(blockedAreaWorkspace);
  struct Case {
    Json changes;
    Json problem;
  };
  // A duration takes minutes or h:mm, must be above zero and may be at most 24:00. A time needs a
  // two-digit hour. An until before the first day is refused, while the same day is allowed.
  const Case cases[] = {
      {{{"duration", "1:30"}}, nullptr},
      {{{"duration", "24:00"}}, nullptr},
      {{{"duration", "24:15"}}, "errors.blockedAreaInvalid"},
      {{{"duration", "0"}}, "errors.invalidDuration"},
      {{{"duration", ""}}, "errors.invalidDuration"},
      {{{"date", "2026-13-01"}}, "errors.invalidDateTime"},
      {{{"time", "7:00"}}, "errors.invalidDateTime"},
      {{{"repeat", "daily"}, {"until", "someday"}}, "errors.invalidDateTime"},
      // A series ends on or after its first day; a single area has no end to check.
      {{{"repeat", "daily"}, {"until", "2025-12-31"}}, "errors.blockedAreaEndsBeforeStart"},
      {{{"repeat", "weekly"}, {"weekdays", {3}}, {"until", "2025-12-31"}},
       "errors.blockedAreaEndsBeforeStart"},
      {{{"repeat", "daily"}, {"until", "2026-01-01"}}, nullptr},
  };
  for (const auto& c : cases) {
    const Json form = blockedAreaFormView(*store, clock.now(), draft(c.changes), "field");
    EXPECT_EQ(form["problem"], c.problem) << c.changes.dump();
    // A draft with a problem has no area and cannot be saved. A draft without one has both.
    EXPECT_EQ(form["canSave"], c.problem.is_null()) << c.changes.dump();
    EXPECT_EQ(form["area"].is_null(), !c.problem.is_null()) << c.changes.dump();
  }
}

} // namespace
} // namespace tallyhour
