/*
 * Tests IdleReminder, which tracks the user's last activity against a threshold in minutes and
 * offers an IdleNudge once an absence reaches it, and the banner text and store actions built from
 * that nudge. The first three tests drive the reminder directly with explicit times. The
 * IdleActions fixture instead starts a real store timer at nine and records presses ten and thirty
 * minutes later, so each of its tests begins with a twenty-minute nudge whose gap starts ten
 * minutes after nine. stopAtIdleStart and subtractIdleBreak then apply that nudge to the store,
 * and idleBannerText renders it.
 */
#include "core/timer/idle_reminder.hpp"

#include "store_fixture.hpp"
#include "time_units.hpp"

namespace tallyhour {
namespace {

using testing::minute;
using testing::second;
constexpr Time nine = 1'768'204'800'000; // Monday, 2026-01-12, 09:00 in Berlin

// Shared by the direct tests; its startedAt equals the reminders' construction time, which is why
// timerStartedAt and gapStartedAt both come out as nine.
const ActiveTimer timer{.projectId = "p1", .activityId = "a1", .startedAt = nine, .note = "Report"};

TEST(IdleReminder, AnAbsenceAtTheThresholdIsReportedOnce)
{
  // The first argument seeds lastActivity and the second is the threshold in minutes.
  IdleReminder reminder(nine, 15);
  // One millisecond short of fifteen minutes stays quiet, while exactly fifteen minutes reports,
  // so the threshold is inclusive.
  reminder.evaluate(nine + 15 * minute - 1, timer);
  EXPECT_EQ(reminder.nudge(), std::nullopt) << "below the threshold";
  reminder.evaluate(nine + 15 * minute, timer);
  ASSERT_TRUE(reminder.nudge().has_value());
  // gapStartedAt is the last activity and returnedAt the evaluation time, so gapMs is their
  // difference: 15 minutes here.
  EXPECT_EQ(reminder.nudge()->gapStartedAt, nine);
  EXPECT_EQ(reminder.nudge()->returnedAt, nine + 15 * minute);
  EXPECT_EQ(reminder.nudge()->gapMs, 15 * minute);
  EXPECT_EQ(reminder.nudge()->timerStartedAt, nine);
  EXPECT_EQ(reminder.nudge()->timer, timer);

  // After a dismiss, neither a later evaluate nor a press reports the same absence again, but the
  // press at 17 minutes still moves lastActivity forward.
  reminder.dismiss();
  reminder.evaluate(nine + 16 * minute, timer);
  reminder.recordPress(nine + 17 * minute, timer);
  EXPECT_EQ(reminder.nudge(), std::nullopt) << "the same absence";
  EXPECT_EQ(reminder.lastActivity(), nine + 17 * minute);

  // Twenty minutes after that press the threshold is passed again, so the press itself reports a
  // new gap: 37 − 17 = 20 minutes.
  reminder.recordPress(nine + 37 * minute, timer);
  ASSERT_TRUE(reminder.nudge().has_value()) << "a new absence";
  EXPECT_EQ(reminder.nudge()->gapStartedAt, nine + 17 * minute);
  EXPECT_EQ(reminder.nudge()->gapMs, 20 * minute);
}

TEST(IdleReminder, NothingIsReportedWithoutTimerOrThreshold)
{
  // A threshold of 0 switches the reminder off, so even an hour away gives no nudge.
  IdleReminder off(nine, 0);
  off.evaluate(nine + 60 * minute, timer);
  EXPECT_EQ(off.nudge(), std::nullopt);

  IdleReminder idle(nine, 15);
  // Without a running timer there is nothing to report.
  idle.evaluate(nine + 60 * minute, std::nullopt);
  EXPECT_EQ(idle.nudge(), std::nullopt);

  idle.evaluate(nine + 60 * minute, timer);
  ASSERT_TRUE(idle.nudge().has_value());
  // Switching off also drops a nudge that is already pending.
  idle.setThreshold(0);
  EXPECT_EQ(idle.nudge(), std::nullopt) << "switching the reminder off clears the banner";

  AppSettings settings;
  // Default settings give 15; idleNudgeMinutes overrides that, and disabling gives 0 whatever the
  // minutes say.
  EXPECT_EQ(idleThresholdMinutes(settings), 15);
  settings.idleNudgeMinutes = 5;
  EXPECT_EQ(idleThresholdMinutes(settings), 5);
  settings.idleNudgeEnabled = false;
  EXPECT_EQ(idleThresholdMinutes(settings), 0);
}

TEST(IdleReminder, PressesAreSampledAndVisibilityAndTimerChangesResetTheActivity)
{
  IdleReminder reminder(nine, 15);
  // Presses only count once 30 seconds have passed since the last activity: 29 s leaves it at
  // nine, 30 s moves it.
  reminder.recordPress(nine + 29 * second, timer);
  EXPECT_EQ(reminder.lastActivity(), nine) << "within the sampling interval";
  reminder.recordPress(nine + 30 * second, timer);
  EXPECT_EQ(reminder.lastActivity(), nine + 30 * second);

  // Shown again while still hidden: nobody is back, but the clock restarts.
  reminder.becameVisible(nine + 40 * minute, true, timer);
  EXPECT_EQ(reminder.nudge(), std::nullopt);
  EXPECT_EQ(reminder.lastActivity(), nine + 40 * minute);
  // Shown while no longer hidden, 20 minutes after the reset at 40 minutes: the gap is reported
  // from 40 minutes, and the return itself becomes the new last activity.
  reminder.becameVisible(nine + 60 * minute, false, timer);
  ASSERT_TRUE(reminder.nudge().has_value());
  EXPECT_EQ(reminder.nudge()->gapStartedAt, nine + 40 * minute);
  EXPECT_EQ(reminder.lastActivity(), nine + 60 * minute);

  // Stopping the timer clears the nudge. Evaluating at 80 minutes reports again because
  // lastActivity is still 60 minutes, and starting a timer clears it and restarts the clock.
  reminder.timerStopped();
  EXPECT_EQ(reminder.nudge(), std::nullopt);
  reminder.evaluate(nine + 80 * minute, timer);
  ASSERT_TRUE(reminder.nudge().has_value());
  reminder.timerStarted(nine + 81 * minute);
  EXPECT_EQ(reminder.nudge(), std::nullopt);
  EXPECT_EQ(reminder.lastActivity(), nine + 81 * minute);
}

class IdleActions : public testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    // a1 is not billable by default, while the timer below is started billable, so the restart
    // test can tell which value a new timer takes.
    load(R"({"activityScope": "project", "selectedProjectId": "p1",
      "projects": [{"id": "p1", "name": "Web"}],
      "activities": [{"id": "a1", "projectId": "p1", "name": "Design", "billable": false}]})");
    clock.set(nine);
    // Timer at nine, a press at ten minutes that counts, then a press at thirty minutes: a
    // 20-minute gap from nine + 10 minutes, past the 15-minute threshold.
    ASSERT_TRUE(store->startTimer({.note = "Report", .activityId = "a1", .billable = true}).has_value());
    reminder.timerStarted(clock.now());
    clock.set(nine + 10 * minute);
    reminder.recordPress(clock.now(), store->state().activeTimer);
    clock.set(nine + 30 * minute);
    reminder.recordPress(clock.now(), store->state().activeTimer);
    ASSERT_TRUE(reminder.nudge().has_value());
  }

  // Seeded with nine, the same time the clock is set to before the timer starts.
  IdleReminder reminder{nine, 15};
};

TEST_F(IdleActions, TheBannerSaysHowLongTheUserWasAway)
{
  // The timer's start is shown as a local clock time.
  EXPECT_EQ(idleBannerText(i18n, *reminder.nudge()),
            "You were away for 20 min. The timer has run since 9:00\u202FAM.");
  IdleNudge brief = *reminder.nudge();
  // A 20-second gap is shown as 1 min and 15 min 31 s as 16 min; these two values are what the
  // test pins down.
  brief.gapMs = 20 * second;
  EXPECT_EQ(idleBannerText(i18n, brief), "You were away for 1 min. The timer has run since 9:00\u202FAM.");
  brief.gapMs = 15 * minute + 31 * second;
  EXPECT_EQ(idleBannerText(i18n, brief), "You were away for 16 min. The timer has run since 9:00\u202FAM.");
}

TEST_F(IdleActions, StopNowEndsTheEntryAtTheLastActivity)
{
  // The entry ends where the gap began, nine + 10 minutes, so it is 10 minutes long and no timer
  // is left running.
  const auto entry = stopAtIdleStart(*store, *reminder.nudge());
  ASSERT_TRUE(entry.has_value()) << entry.error().message;
  EXPECT_EQ(entry->startTime, nine);
  EXPECT_EQ(entry->durationMs, 10 * minute);
  EXPECT_EQ(store->state().activeTimer, std::nullopt);
}

TEST_F(IdleActions, AnAbsenceFromTheTimersStartLeavesTheShortestEntry)
{
  // A gap from the timer's own start would leave nothing; the entry gets 1000 ms instead, and the
  // new timer begins at the return.
  IdleNudge fromStart = *reminder.nudge();
  fromStart.gapStartedAt = nine;
  fromStart.gapMs = 30 * minute;
  const auto result = subtractIdleBreak(*store, fromStart);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->entry.startTime, nine);
  EXPECT_EQ(result->entry.durationMs, 1000);
  EXPECT_EQ(result->timer.startedAt, nine + 30 * minute);
}

TEST_F(IdleActions, SubtractingTheBreakLeavesAnEntryAndANewTimer)
{
  // The entry runs from the timer's start to the gap's start, and a new timer takes over at
  // returnedAt with the old timer's note, activity and billability.
  const auto result = subtractIdleBreak(*store, *reminder.nudge());
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->entry.startTime, nine);
  EXPECT_EQ(result->entry.startTime + result->entry.durationMs, nine + 10 * minute);
  ASSERT_TRUE(store->state().activeTimer.has_value());
  const ActiveTimer& again = *store->state().activeTimer;
  EXPECT_EQ(again, result->timer);
  EXPECT_EQ(again.startedAt, nine + 30 * minute);
  EXPECT_EQ(again.note, "Report");
  EXPECT_EQ(again.activityId, "a1");
  EXPECT_TRUE(again.billable) << "the old timer's billability, not the activity's default";
}

TEST_F(IdleActions, ABreakThatCannotRestartTheTimerIsRefusedWhole)
{
  // Archiving a1 means the replacement timer cannot start on that activity, and the whole
  // subtraction is refused with that reason.
  ASSERT_TRUE(store->archiveActivity("a1").has_value());
  const Error refused = expectRefused([&] { return subtractIdleBreak(*store, *reminder.nudge()); });
  EXPECT_EQ(refused.code, "activityArchived");
}

} // namespace
} // namespace tallyhour
