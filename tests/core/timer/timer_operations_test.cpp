/*
 * Tests the store's timer operations: starting, stopping, restarting an entry and stopping a timer
 * that ran into a blocked area, together with their refusal codes, messages and emitted hooks.
 * Each test loads timerWorkspace, optionally with blocked areas, through Timer::loadWorkspace,
 * which also installs a listener that appends every hook name and payload in order. The fixture's
 * clock supplies the current time to calls that take no explicit time. at() builds times on one
 * fixed Berlin day, and lunchBreak adds a daily 12:00–13:00 area used to refuse starts, cut stops
 * and reject entries that overlap it.
 */
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"
#include "core/store/store.hpp"
#include "core/timer/timer_notices.hpp"

#include "store_fixture.hpp"
#include "time_units.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tallyhour {
namespace {

using testing::hour;
using testing::minute;

// Local time in Berlin (UTC+1 in January) on Monday, 2026-01-12.
constexpr Time at(int hours, int minutes)
{
  // Subtracting one hour applies the UTC+1 offset named above, so at(9, 0) is nine o'clock local
  // time.
  return 1'768'176'000'000 + (hours - 1) * hour + minutes * minute;
}

// A daily lunch break from 12:00 to 13:00 since the week before.
const Json lunchBreak{{"id", "blocked-lunch"},
                      {"startTime", at(12, 0) - 7 * 24 * hour},
                      {"durationMs", hour},
                      {"label", "Lunch"},
                      {"repeat", Json{{"freq", "daily"}}}};

// a1 is p1's non-billable activity and a2 is archived; b1 belongs to p2. e1 is a p2 entry that
// restarts cleanly, while e2 uses archived a2, so restarting it is refused.
Json timerWorkspace(const Json& blockedAreas = Json::array())
{
  return Json{
      {"activityScope", "project"},
      {"selectedProjectId", "p1"},
      {"projects", Json::array({Json{{"id", "p1"}, {"name", "Web"}}, Json{{"id", "p2"}, {"name", "App"}}})},
      {"activities",
       Json::array({Json{{"id", "a1"}, {"projectId", "p1"}, {"name", "Design"}, {"billable", false}},
                    Json{{"id", "a2"}, {"projectId", "p1"}, {"name", "Old"}, {"archived", true}},
                    Json{{"id", "b1"}, {"projectId", "p2"}, {"name", "Build"}}})},
      {"entries", Json::array({Json{{"id", "e1"},
                                    {"projectId", "p2"},
                                    {"activityId", "b1"},
                                    {"startTime", at(8, 0)},
                                    {"durationMs", hour},
                                    {"note", "Deploy"},
                                    {"billable", false}},
                               Json{{"id", "e2"},
                                    {"projectId", "p1"},
                                    {"activityId", "a2"},
                                    {"startTime", at(7, 0)},
                                    {"durationMs", hour}}})},
      {"blockedAreas", blockedAreas}};
}

class Timer : public testing::StoreFixture {
protected:
  // The listener is installed after loading, so only hooks from later calls are collected.
  void loadWorkspace(const Json& blockedAreas = Json::array())
  {
    load(timerWorkspace(blockedAreas).dump());
    store->setHookListener(
        [this](std::string_view name, const Json& payload) { hooks.emplace_back(name, payload); });
  }

  // Pairs of hook name and payload in emission order; the table test clears it before each refused
  // call.
  std::vector<std::pair<std::string, Json>> hooks;
};

TEST_F(Timer, AStopRightAfterTheStartLeavesASecondAndSelectsTheTimersProject)
{
  loadWorkspace();
  clock.set(at(9, 0));
  // The note is trimmed, the project comes from the selected p1, and billability comes from a1's
  // default.
  const auto started = store->startTimer({.note = "  Landing page ", .activityId = "a1"});
  ASSERT_TRUE(started.has_value()) << started.error().message;
  EXPECT_EQ(started->projectId, "p1");
  EXPECT_EQ(started->activityId, "a1");
  EXPECT_EQ(started->startedAt, at(9, 0));
  EXPECT_EQ(started->note, "Landing page");
  EXPECT_FALSE(started->billable) << "the activity's default";
  EXPECT_EQ(store->state().activeTimer, *started);

  // 300 ms after the start, a stop without a time uses the clock. The entry still lasts the
  // minimum 1000 ms, while createdAt records the real stop time.
  clock.advance(300);
  const auto stopped = store->stopTimer(std::nullopt);
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message;
  EXPECT_EQ(stopped->durationMs, 1'000);
  EXPECT_EQ(stopped->startTime, at(9, 0));
  EXPECT_EQ(stopped->createdAt, at(9, 0) + 300);
  EXPECT_EQ(stopped->projectId, "p1");
  EXPECT_EQ(stopped->activityId, "a1");
  EXPECT_EQ(stopped->note, "Landing page");
  EXPECT_FALSE(stopped->billable);
  EXPECT_EQ(stopped->updatedAt, std::nullopt);
  EXPECT_FALSE(stopped->invoiced);
  EXPECT_EQ(store->state().activeTimer, std::nullopt);
  EXPECT_EQ(*store->findEntry(stopped->id), *stopped);

  // Exactly one hook per operation: started, then stopped with the new entry.
  ASSERT_EQ(hooks.size(), 2U);
  EXPECT_EQ(hooks[0].first, "timer:started");
  EXPECT_EQ(hooks[0].second["timer"]["startedAt"], at(9, 0));
  EXPECT_EQ(hooks[1].first, "timer:stopped");
  EXPECT_EQ(hooks[1].second["entry"]["id"], stopped->id);
}

TEST_F(Timer, AStopWithoutAGivenTimeWorksAfterTheClockWentBack)
{
  struct Case {
    const char* name;
    Time now;
  };
  // With the clock at or before the start, a stop without a given time still succeeds with the
  // 1000 ms minimum, unlike an explicit stop time there, which the table test shows is refused.
  const Case cases[] = {{"back to the start", at(9, 0)}, {"back before the start", at(8, 55)}};
  for (const auto& c : cases) {
    loadWorkspace();
    clock.set(at(9, 0));
    ASSERT_TRUE(store->startTimer({}).has_value()) << c.name;
    clock.set(c.now);
    const auto stopped = store->stopTimer(std::nullopt);
    ASSERT_TRUE(stopped.has_value()) << c.name << ": " << stopped.error().message;
    EXPECT_EQ(stopped->startTime, at(9, 0)) << c.name;
    EXPECT_EQ(stopped->durationMs, 1'000) << c.name;
    EXPECT_EQ(stopped->createdAt, c.now) << c.name;
    EXPECT_EQ(store->state().activeTimer, std::nullopt) << c.name;
  }
}

TEST_F(Timer, AGivenBillabilityWinsAndNoActivityMeansBillable)
{
  loadWorkspace();
  // An explicit billable value beats a1's non-billable default.
  const auto given = store->startTimer({.activityId = "a1", .billable = true});
  ASSERT_TRUE(given.has_value());
  EXPECT_TRUE(given->billable);
  ASSERT_TRUE(store->stopTimer(clock.now() + minute).has_value());
  // With no activity there is no default to take, and the timer is billable.
  const auto plain = store->startTimer({.note = "Call"});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->activityId, std::nullopt);
  EXPECT_TRUE(plain->billable);
}

TEST_F(Timer, StartsAndStopsAreRefusedWithoutChangingAnything)
{
  loadWorkspace(Json::array({lunchBreak}));
  // Turns any Result into Result<void>, keeping only the error, so calls with different success
  // types fit one table.
  const auto done = [](const auto& result) {
    return result ? Result<void>{} : std::unexpected(result.error());
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<Result<void>()> run;
    const char* code;
  };
  // Arranges a running timer for the cases that need one.
  const auto running = [&] {
    clock.set(at(9, 0));
    ASSERT_TRUE(store->startTimer({}).has_value());
  };
  const Case cases[] = {
      {"no timer to stop", [] {}, [&] { return done(store->stopTimer(std::nullopt)); }, "noTimerRunning"},
      {"a stop at the start", running, [&] { return done(store->stopTimer(at(9, 0))); }, "invalidTimerStop"},
      {"a stop before the start", running, [&] { return done(store->stopTimer(at(8, 0))); },
       "invalidTimerStop"},
      {"a second timer", running, [&] { return done(store->startTimer({})); }, "timerAlreadyRunning"},
      {"a restart while running", running, [&] { return done(store->restartEntry("e1")); },
       "timerAlreadyRunning"},
      {"an unknown activity", [] {}, [&] { return done(store->startTimer({.activityId = "x"})); },
       "activityNotFound"},
      {"another project's activity", [] {}, [&] { return done(store->startTimer({.activityId = "b1"})); },
       "activityProjectMismatch"},
      {"an archived activity", [] {}, [&] { return done(store->startTimer({.activityId = "a2"})); },
       "activityArchived"},
      {"restart an unknown entry", [] {}, [&] { return done(store->restartEntry("gone")); }, "entryNotFound"},
      {"restart with an archived activity", [] {}, [&] { return done(store->restartEntry("e2")); },
       "activityArchived"},
      {"start in the lunch break", [&] { clock.set(at(12, 15)); },
       [&] { return done(store->startTimer({})); }, "timerOnBlockedArea"},
      {"restart in the lunch break", [&] { clock.set(at(12, 15)); },
       [&] { return done(store->restartEntry("e1")); }, "timerOnBlockedArea"},
  };
  // Every case reloads the workspace so none sees another's changes. The clock is set before
  // arrange, which may move it, and hooks are cleared afterwards so only hooks from the refused
  // call would show.
  for (const auto& c : cases) {
    loadWorkspace(Json::array({lunchBreak}));
    clock.set(at(9, 0));
    c.arrange();
    hooks.clear();
    const Error refused = expectRefused(c.run);
    EXPECT_EQ(refused.code, c.code) << c.name;
    EXPECT_TRUE(hooks.empty()) << c.name;
  }

  // The loader selects the first project there is; without any there is nothing to start on.
  load("{}");
  EXPECT_EQ(expectRefused([&] { return done(store->startTimer({})); }).code, "projectRequired");
}

TEST_F(Timer, AStartInsideABlockedAreaNamesItsEnd)
{
  loadWorkspace(Json::array({lunchBreak}));
  clock.set(at(12, 15));
  // The message names when the area ends.
  const Error refused = expectRefused([&] { return store->startTimer({}); });
  EXPECT_EQ(refused.message,
            "A blocked area is running right now (until 1:00\u202FPM). The timer can only start afterwards.");
  clock.set(at(13, 0));
  // At exactly 13:00 the area is over, so its end is exclusive.
  EXPECT_TRUE(store->startTimer({}).has_value()) << "the area ends where the next minute may start";
}

TEST_F(Timer, AStopIsCutWhereABlockedAreaBegins)
{
  loadWorkspace(Json::array({lunchBreak}));
  clock.set(at(11, 50));
  ASSERT_TRUE(store->startTimer({}).has_value());
  clock.set(at(12, 30));
  // The stop at 12:30 is cut back to 12:00, and createdAt becomes the cut point rather than the
  // clock time.
  const auto stopped = store->stopTimer(std::nullopt);
  ASSERT_TRUE(stopped.has_value()) << stopped.error().message;
  EXPECT_EQ(stopped->startTime, at(11, 50));
  EXPECT_EQ(stopped->startTime + stopped->durationMs, at(12, 0));
  EXPECT_EQ(stopped->createdAt, at(12, 0));
}

TEST_F(Timer, ARestartedEntryKeepsItsValuesAndSelectsItsProject)
{
  loadWorkspace();
  clock.set(at(10, 0));
  // Restarting only starts a timer: the existing entries stay as they were.
  const EntryList before = store->state().entries;
  // The timer copies e1's project, activity, note and billability, starts at the current time, and
  // makes p2 the selected project.
  const auto restarted = store->restartEntry("e1");
  ASSERT_TRUE(restarted.has_value()) << restarted.error().message;
  EXPECT_EQ(restarted->projectId, "p2");
  EXPECT_EQ(restarted->activityId, "b1");
  EXPECT_EQ(restarted->note, "Deploy");
  EXPECT_FALSE(restarted->billable);
  EXPECT_EQ(restarted->startedAt, at(10, 0));
  EXPECT_EQ(store->state().selectedProjectId, "p2");
  EXPECT_EQ(store->state().entries, before);
  ASSERT_EQ(hooks.size(), 1U);
  EXPECT_EQ(hooks[0].first, "timer:started");
  EXPECT_EQ(hooks[0].second["restartedFromEntryId"], "e1");
  EXPECT_EQ(hooks[0].second["timer"]["projectId"], "p2");
}

TEST_F(Timer, EnforcementStopsOnlyATimerThatRanIntoABlockedArea)
{
  loadWorkspace(Json::array({lunchBreak}));
  // Without a timer nothing happens; at exactly 12:00 a timer that started at 11:00 is not stopped
  // yet.
  EXPECT_EQ(store->enforceBlockedAreas(at(12, 30)), std::nullopt) << "no timer";
  clock.set(at(11, 0));
  ASSERT_TRUE(store->startTimer({}).has_value());
  EXPECT_EQ(store->enforceBlockedAreas(at(12, 0)), std::nullopt) << "the area has not begun yet";
  EXPECT_TRUE(store->state().activeTimer.has_value());

  clock.set(at(12, 1));
  // nullopt takes the clock's time, 12:01: the timer is stopped and its entry ends where the area
  // began.
  const auto stopped = store->enforceBlockedAreas(std::nullopt);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->entry.startTime + stopped->entry.durationMs, at(12, 0));
  EXPECT_EQ(stopped->occurrence.areaId, "blocked-lunch");
  EXPECT_EQ(stopped->occurrence.start, at(12, 0));
  EXPECT_EQ(store->state().activeTimer, std::nullopt);
  ASSERT_FALSE(hooks.empty());
  EXPECT_EQ(hooks.back().first, "timer:stopped");
  EXPECT_EQ(blockedStopNotice(i18n, *stopped),
            "Timer stopped at a blocked area (12:00\u202FPM). The entry ends there.");
}

TEST_F(Timer, ARunningTimerSurvivesARestartAndIsCutAtABlockedAreaThatBeganMeanwhile)
{
  loadWorkspace();
  clock.set(at(11, 30));
  ASSERT_TRUE(store->startTimer({.note = "Before the restart"}).has_value());

  // The stored text, read again by the loader, with a blocked area added from another window.
  auto stored = parseJson(serialiseWorkspace(store->state()));
  ASSERT_TRUE(stored.has_value());
  (*stored)["blockedAreas"] = Json::array({lunchBreak});
  clock.set(at(14, 0));
  load(stored->dump());
  ASSERT_TRUE(store->state().activeTimer.has_value());
  EXPECT_EQ(store->state().activeTimer->startedAt, at(11, 30));
  EXPECT_EQ(store->state().activeTimer->note, "Before the restart");

  // Enforcement still cuts at the area's start, 12:00, giving 30 minutes from 11:30.
  const auto stopped = store->enforceBlockedAreas(std::nullopt);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->entry.startTime, at(11, 30));
  EXPECT_EQ(stopped->entry.durationMs, 30 * minute);
  EXPECT_EQ(stopped->entry.note, "Before the restart");
  EXPECT_EQ(store->state().activeTimer, std::nullopt);
}

TEST_F(Timer, EntriesMayTouchButNotEnterABlockedArea)
{
  Json shortBreak = lunchBreak;
  // Shortened to 12:00–12:30 so the refusal message shows a range.
  shortBreak["durationMs"] = 30 * minute;
  loadWorkspace(Json::array({shortBreak}));
  // 11:00 for two hours overlaps the area, and the message names the area's date and span.
  const Error refused = expectRefused(
      [&] { return store->addEntry({.projectId = "p1", .startTime = at(11, 0), .durationMs = 2 * hour}); });
  EXPECT_EQ(refused.code, "entryOnBlockedArea");
  EXPECT_EQ(
      refused.message,
      "This time lies in a blocked area (Jan 12, 12:00\u202FPM–12:30\u202FPM). No time is tracked there.");
  // 11:00–12:00 ends exactly where the area starts, so it is allowed.
  const auto touching = store->addEntry({.projectId = "p1", .startTime = at(11, 0), .durationMs = hour});
  ASSERT_TRUE(touching.has_value()) << touching.error().message;

  // Lengthening to 90 minutes or moving the start to 12:20 both move the entry into the area.
  EXPECT_EQ(expectRefused([&] {
              return store->updateEntry(touching->id, Json{{"durationMs", 90 * minute}});
            }).code,
            "entryOnBlockedArea");
  EXPECT_EQ(expectRefused([&] {
              return store->updateEntry(touching->id, Json{{"startTime", at(12, 20)}});
            }).code,
            "entryOnBlockedArea");
  // An entry that already lies in a blocked area (it was there first) can still be renamed.
  load(Json{{"projects", Json::array({Json{{"id", "p1"}, {"name", "Web"}}})},
            {"entries",
             Json::array(
                 {Json{{"id", "old"}, {"projectId", "p1"}, {"startTime", at(12, 0)}, {"durationMs", hour}}})},
            {"blockedAreas", Json::array({shortBreak})}}
           .dump());
  EXPECT_TRUE(store->updateEntry("old", Json{{"note", "Renamed"}}).has_value());
}

} // namespace
} // namespace tallyhour
