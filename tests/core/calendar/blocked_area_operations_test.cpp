/*
 * Exercises the store's blocked-area operations through StoreFixture: adding, updating, locking,
 * deleting, changing or deleting one occurrence, and moving a whole series. Each test loads a JSON
 * workspace with one project "p", calls a store method, and checks either the stored state or the
 * code and message of the Error taken by expectRefused. The rules covered are a valid start and
 * duration, a series not ending before its first day, and no overlap with entries or a running
 * timer. They also include no overlap with other blocked areas within the checked horizon, and
 * locks that refuse every change but the lock itself.
 */
#include "calendar_test_support.hpp"
#include "store_fixture.hpp"

#include "core/model/serialise.hpp"
#include "time_units.hpp"

#include <functional>

namespace tallyhour {
namespace {

using testing::at;

using testing::minute;

// Helpers that build the JSON the store loads or receives. Times are local wall-clock strings
// passed through at(), and durations are given in whole minutes.
class BlockedAreas : public testing::StoreFixture {
protected:
  // A workspace with one project, the given entries and blocked areas.
  void loadWith(Json entries, Json areas, Json timer = nullptr)
  {
    // load takes JSON text, so the object is dumped first. The default nullptr stores a null
    // activeTimer.
    load(Json{{"projects", Json::array({Json{{"id", "p"}, {"name", "P"}}})},
              {"entries", std::move(entries)},
              {"blockedAreas", std::move(areas)},
              {"activeTimer", std::move(timer)}}
             .dump());
  }
  static Json entry(const std::string& id, const std::string& start, int minutes)
  {
    return Json{{"id", id}, {"projectId", "p"}, {"startTime", at(start)}, {"durationMs", minutes * minute}};
  }
  static Json blocked(const std::string& id, const std::string& start, int minutes,
                      Json extra = Json::object())
  {
    Json value{{"id", id}, {"startTime", at(start)}, {"durationMs", minutes * minute}};
    // update overwrites matching keys, so extra can add repeat, label, lock or exceptions, and
    // could also replace startTime or durationMs.
    value.update(extra);
    return value;
  }
  // Positions follow the stored order: loaded areas keep their order and added ones come after
  // them.
  const BlockedArea& areaAt(std::size_t position) const { return store->state().blockedAreas[position]; }
};

using testing::daily;
using testing::weekly;

// 2026-03-02 is a Monday.
TEST_F(BlockedAreas, AreAddedWithANewIdAndNoExceptions)
{
  loadWith(Json::array(), Json::array());
  // The id in the value is ignored and a fresh one is assigned. The label is trimmed, and the
  // given exceptions do not carry over to the new area.
  const auto added = store->addBlockedArea(
      blocked("ignored", "2026-03-02 12:00", 60,
              {{"label", " Lunch "}, {"repeat", {{"freq", "daily"}}}, {"exceptions", {"2026-03-03"}}}));
  ASSERT_TRUE(added.has_value()) << added.error().message;
  EXPECT_EQ(added->id, "blocked-1");
  EXPECT_EQ(added->label, "Lunch");
  EXPECT_TRUE(added->exceptions.empty());
  ASSERT_EQ(store->state().blockedAreas.size(), 1U);
  EXPECT_EQ(areaAt(0), *added);
  // Exactly one change is reported, and it names the new area's id under blockedAreas.
  ASSERT_EQ(changes.size(), 1U);
  ASSERT_TRUE(changes[0].ids(StateKey::blockedAreas).has_value());
  EXPECT_EQ(changes[0].ids(StateKey::blockedAreas)->front(), "blocked-1");
}

TEST_F(BlockedAreas, InvalidAreasAreRefused)
{
  loadWith(Json::array(), Json::array());
  // Refused values are a zero duration, a missing start, one millisecond short of a minute, one
  // millisecond over a day, and values that are not objects.
  for (const Json& value : {blocked("x", "2026-03-02 12:00", 0), Json{{"durationMs", 60 * minute}},
                            Json{{"startTime", at("2026-03-02 12:00")}, {"durationMs", 59'999}},
                            Json{{"startTime", at("2026-03-02 12:00")}, {"durationMs", 86'400'001}},
                            Json::array(), Json("12:00")}) {
    const Error refused = expectRefused([&] { return store->addBlockedArea(value); });
    EXPECT_EQ(refused.code, "blockedAreaInvalid") << value.dump();
    EXPECT_EQ(refused.message, "Invalid blocked area (start or duration).");
  }
  // A duration of exactly one day is the upper bound and is accepted.
  EXPECT_TRUE(store->addBlockedArea(blocked("x", "2026-03-02 00:00", 24 * 60)).has_value());
}

TEST_F(BlockedAreas, ASeriesEndingBeforeItsFirstDayIsRefusedAndChangesNothing)
{
  const auto until = [](const char* day) { return Json{{"repeat", {{"freq", "daily"}, {"until", day}}}}; };
  loadWith(Json::array(), Json::array({blocked("lunch", "2026-03-02 12:00", 60, until("2026-03-06"))}));
  struct Case {
    const char* what;
    std::function<Result<BlockedArea>()> operation;
  };
  // Each case would leave until before the first day: a new series, an earlier until, or a start
  // moved past the existing until.
  const Case refused[] = {
      {"a new series",
       [&] { return store->addBlockedArea(blocked("x", "2026-03-09 08:00", 60, until("2026-03-08"))); }},
      {"another end", [&] { return store->updateBlockedArea("lunch", until("2026-03-01")); }},
      {"a later first day",
       [&] {
         return store->updateBlockedArea("lunch", Json{{"startTime", at("2026-03-07 12:00")}});
       }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const Error error = expectRefused(c.operation);
    EXPECT_EQ(error.code, "blockedAreaEndsBeforeStart");
    EXPECT_EQ(error.message, "The series cannot end before its first day.");
  }
  // Ending on its first day is a series of one day.
  const auto oneDay = store->addBlockedArea(blocked("x", "2026-03-09 08:00", 60, until("2026-03-09")));
  ASSERT_TRUE(oneDay.has_value()) << oneDay.error().message;
  EXPECT_EQ(oneDay->repeat->until, "2026-03-09");
}

TEST_F(BlockedAreas, GoOnlyOnTimeFreeOfEntriesAndCountTheEntriesTheyWouldCover)
{
  // A daily noon hour covers "inside", and "later" months ahead, since 11:30 to 12:30 overlaps
  // 12:00. "touching" ends and "after" starts exactly on the area's bounds, so the count is 2.
  loadWith(Json::array({entry("inside", "2026-03-04 12:15", 30), entry("later", "2026-09-10 11:30", 60),
                        entry("touching", "2026-03-05 11:00", 60), entry("after", "2026-03-05 13:00", 30)}),
           Json::array());
  const Error refused =
      expectRefused([&] { return store->addBlockedArea(blocked("x", "2026-03-02 12:00", 60, daily)); });
  EXPECT_EQ(refused.code, "blockedAreaOverlapsEntries");
  EXPECT_EQ(refused.message,
            "The blocked area would cover 2 existing entries. Blocked areas only go on free time.");
  // Touching at 12:00 and 13:00 is free.
  EXPECT_TRUE(store->addBlockedArea(blocked("x", "2026-03-05 12:00", 60)).has_value());
}

TEST_F(BlockedAreas, CannotBeCreatedOverARunningTimer)
{
  // The clock is set before loading, so the running timer spans 11:00 up to 11:45.
  clock.set(at("2026-03-02 11:45"));
  loadWith(Json::array(), Json::array(),
           Json{{"projectId", "p"}, {"startedAt", at("2026-03-02 11:00")}, {"note", ""}});
  // The timer counts from its start up to now.
  const Error refused =
      expectRefused([&] { return store->addBlockedArea(blocked("x", "2026-03-02 10:30", 45)); });
  // A 10:30 area of 45 minutes reaches 11:15, inside the timer's span, and counts as one entry.
  EXPECT_EQ(refused.code, "blockedAreaOverlapsEntries");
  EXPECT_EQ(refused.message,
            "The blocked area would cover 1 existing entries. Blocked areas only go on free time.");
  // A daily series starting the day before still reaches the timer on the next day, because 11:40
  // to 12:10 overlaps the span ending at 11:45.
  EXPECT_EQ(
      expectRefused([&] { return store->addBlockedArea(blocked("x", "2026-03-01 11:40", 30, daily)); }).code,
      "blockedAreaOverlapsEntries");
  // Starting exactly at the clock's time only touches the timer's end, so it is allowed.
  EXPECT_TRUE(store->addBlockedArea(blocked("x", "2026-03-02 11:45", 30)).has_value());
}

TEST_F(BlockedAreas, DoNotOverlapOtherAreasWithinTheSeriesHorizon)
{
  // weekly({0}) is a Monday series, since 0 is Monday, as the move test below confirms. The single
  // area lies far ahead.
  loadWith(Json::array(), Json::array({blocked("mondays", "2026-03-02 12:00", 60, weekly({0})),
                                       blocked("far", "2027-11-10 08:00", 60)}));
  const auto refusedWith = [&](const Json& value) {
    return expectRefused([&] { return store->addBlockedArea(value); });
  };
  // A single area on a later Monday overlaps that day's 12:00 to 13:00 occurrence from 12:30.
  const Error onMonday = refusedWith(blocked("x", "2026-04-06 12:30", 60));
  EXPECT_EQ(onMonday.code, "blockedAreaOverlapsBlockedArea");
  EXPECT_EQ(onMonday.message, "The blocked area overlaps another blocked area.");
  // Twenty months ahead, within the two years a series is checked for.
  EXPECT_EQ(refusedWith(blocked("x", "2026-03-03 07:30", 60, daily)).code, "blockedAreaOverlapsBlockedArea");
  // A Tuesday at the same time misses the Monday series. The daily 13:30 series then only touches
  // the Tuesday area's end.
  EXPECT_TRUE(store->addBlockedArea(blocked("x", "2026-04-07 12:30", 60)).has_value());
  EXPECT_TRUE(store->addBlockedArea(blocked("y", "2026-03-03 13:30", 60, daily)).has_value());
}

TEST_F(BlockedAreas, UpdatesAreNormalisedCheckedAndSkipTheChecksForLabelAndLock)
{
  // Stored data may already conflict: a label or lock change still goes through.
  loadWith(Json::array({entry("e", "2026-03-03 12:30", 30)}),
           Json::array(
               {blocked("lunch", "2026-03-02 12:00", 60, daily), blocked("single", "2026-03-02 15:00", 30)}));
  // Label and lock change in one call, and the result carries both.
  const auto relabelled = store->updateBlockedArea("lunch", Json{{"label", "Lunch"}, {"locked", true}});
  ASSERT_TRUE(relabelled.has_value()) << relabelled.error().message;
  EXPECT_EQ(relabelled->label, "Lunch");
  EXPECT_TRUE(relabelled->locked);
  // 10 ms is below the minimum duration, so the duration check still runs on updates.
  EXPECT_EQ(expectRefused([&] {
              return store->updateBlockedArea("single", Json{{"durationMs", 10}});
            }).code,
            "blockedAreaInvalid");
  // The new start falls on the day of entry "e" and overlaps its 12:30 to 13:00 span.
  EXPECT_EQ(expectRefused([&] {
              return store->updateBlockedArea("single", Json{{"startTime", at("2026-03-03 12:45")}});
            }).code,
            "blockedAreaOverlapsEntries");
  // This day has no entry, but 12:45 overlaps the daily lunch occurrence.
  EXPECT_EQ(expectRefused([&] {
              return store->updateBlockedArea("single", Json{{"startTime", at("2026-03-04 12:45")}});
            }).code,
            "blockedAreaOverlapsBlockedArea");
  // An unknown id is refused even when the change is empty.
  const Error missing = expectRefused([&] { return store->updateBlockedArea("gone", Json::object()); });
  EXPECT_EQ(missing.code, "blockedAreaNotFound");
  EXPECT_EQ(missing.message, "This blocked area no longer exists.");
  // Changing only startTime keeps the stored duration. 13:00 touches lunch's end and is free.
  const auto moved = store->updateBlockedArea("single", Json{{"startTime", at("2026-03-04 13:00")}});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(moved->startTime, at("2026-03-04 13:00"));
  EXPECT_EQ(moved->durationMs, 30 * minute);
}

TEST_F(BlockedAreas, LockedAreasAcceptOnlyTheLockChange)
{
  loadWith(Json::array(), Json::array({blocked("lunch", "2026-03-02 12:00", 60,
                                               {{"locked", true}, {"repeat", {{"freq", "daily"}}}})}));
  const auto refused = [&](auto operation) {
    const Error error = expectRefused(operation);
    EXPECT_EQ(error.code, "blockedAreaLocked");
    EXPECT_EQ(error.message, "The blocked area is locked. Unlock it first to change it.");
  };
  refused([&] { return store->updateBlockedArea("lunch", Json{{"label", "Lunch"}}); });
  // Sending the unlock together with another change is still refused; the lock is lifted below
  // through setBlockedAreaLocked.
  refused([&] { return store->updateBlockedArea("lunch", Json{{"label", "Lunch"}, {"locked", false}}); });
  refused([&] { return store->deleteBlockedArea("lunch"); });
  refused([&] {
    return store->changeBlockedOccurrence("lunch", "2026-03-03", at("2026-03-03 14:00"), 60 * minute);
  });
  refused([&] { return store->deleteBlockedOccurrence("lunch", "2026-03-03"); });
  refused(
      [&] { return store->moveBlockedSeries("lunch", "2026-03-03", at("2026-03-04 14:00"), 60 * minute); });
  const auto unlocked = store->setBlockedAreaLocked("lunch", false);
  ASSERT_TRUE(unlocked.has_value());
  EXPECT_FALSE(areaAt(0).locked);
  EXPECT_TRUE(store->deleteBlockedArea("lunch").has_value());
  EXPECT_TRUE(store->state().blockedAreas.empty());
  // A second delete finds no area.
  EXPECT_EQ(expectRefused([&] { return store->deleteBlockedArea("lunch"); }).code, "blockedAreaNotFound");
}

TEST_F(BlockedAreas, OneOccurrenceOfASeriesMovesIntoANewSingleArea)
{
  loadWith(Json::array(),
           Json::array({blocked(
               "lunch", "2026-03-02 12:00", 60,
               {{"label", "Lunch"}, {"repeat", {{"freq", "daily"}}}, {"exceptions", {"2026-03-10"}}})}));
  // Onto the next day's occurrence: refused.
  EXPECT_EQ(expectRefused([&] {
              // Moving one occurrence onto the next day's occurrence of the same series overlaps
              // it.
              return store->changeBlockedOccurrence("lunch", "2026-03-04", at("2026-03-05 12:30"),
                                                    60 * minute);
            }).code,
            "blockedAreaOverlapsBlockedArea");
  EXPECT_EQ(expectRefused([&] {
              // The occurrence day must be an ISO calendar date; free text is refused as invalid.
              return store->changeBlockedOccurrence("lunch", "4 March", at("2026-03-04 14:00"), 60 * minute);
            }).code,
            "blockedAreaInvalid");
  // The series gains the day as an exception, kept sorted with the existing one. A new single area
  // copies the label but neither lock nor repeat.
  const auto moved =
      store->changeBlockedOccurrence("lunch", "2026-03-04", at("2026-03-04 14:00"), 30 * minute);
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(moved->label, "Lunch");
  EXPECT_FALSE(moved->locked);
  EXPECT_FALSE(moved->repeat.has_value());
  EXPECT_EQ(moved->startTime, at("2026-03-04 14:00"));
  EXPECT_EQ(moved->durationMs, 30 * minute);
  ASSERT_EQ(store->state().blockedAreas.size(), 2U);
  EXPECT_EQ(areaAt(0).exceptions, (std::vector<std::string>{"2026-03-04", "2026-03-10"}));
  EXPECT_EQ(areaAt(1), *moved);
  // On that day only the moved area appears, not the series occurrence it replaced.
  EXPECT_EQ(testing::describe(
                occurrencesIn(store->state().blockedAreas, at("2026-03-04 00:00"), at("2026-03-05 00:00"))),
            (std::vector<std::string>{"2026-03-04 14:00-14:30 " + moved->id}));
  // A single area just changes.
  const auto single =
      store->changeBlockedOccurrence(moved->id, "2026-03-04", at("2026-03-04 15:00"), 45 * minute);
  // For a non-repeating area the change edits it in place and keeps its id, so no area is added.
  ASSERT_TRUE(single.has_value());
  EXPECT_EQ(single->id, moved->id);
  EXPECT_EQ(areaAt(1).startTime, at("2026-03-04 15:00"));
  EXPECT_EQ(store->state().blockedAreas.size(), 2U);
}

TEST_F(BlockedAreas, DeletingAnOccurrenceLeavesTheDayOutOfASeriesOrRemovesASingleArea)
{
  loadWith(Json::array(), Json::array({blocked("lunch", "2026-03-02 12:00", 60, daily),
                                       blocked("once", "2026-03-02 15:00", 60)}));
  // Deleting a day twice leaves one exception. Exceptions come out sorted although they were added
  // out of order.
  ASSERT_TRUE(store->deleteBlockedOccurrence("lunch", "2026-03-05").has_value());
  ASSERT_TRUE(store->deleteBlockedOccurrence("lunch", "2026-03-03").has_value());
  ASSERT_TRUE(store->deleteBlockedOccurrence("lunch", "2026-03-05").has_value());
  EXPECT_EQ(areaAt(0).exceptions, (std::vector<std::string>{"2026-03-03", "2026-03-05"}));
  // A day that does not exist in the calendar is refused.
  EXPECT_EQ(expectRefused([&] { return store->deleteBlockedOccurrence("lunch", "2026-02-30"); }).code,
            "blockedAreaInvalid");
  // For a single area, deleting its occurrence removes the whole area.
  ASSERT_TRUE(store->deleteBlockedOccurrence("once", "2026-03-02").has_value());
  ASSERT_EQ(store->state().blockedAreas.size(), 1U);
  EXPECT_EQ(areaAt(0).id, "lunch");
}

TEST_F(BlockedAreas, MovingAWeeklySeriesShiftsWeekdaysExceptionsAndUntil)
{
  loadWith(Json::array(),
           Json::array({blocked("gym", "2026-03-02 12:00", 60,
                                weekly({0, 2}, {{"exceptions", {"2026-03-09", "2026-03-11"}}})),
                        blocked("other", "2026-03-02 09:00", 30, weekly({0}))}));
  {
    // Sets the series end through a full update built from the area's own JSON, so only until
    // changes.
    Json until = toJson(areaAt(0));
    until["repeat"]["until"] = "2026-04-29";
    ASSERT_TRUE(store->updateBlockedArea("gym", until).has_value());
  }
  // From the Monday occurrence of 16 March to the Tuesday at 13:30:45.
  const auto moved =
      store->moveBlockedSeries("gym", "2026-03-16", at("2026-03-17 13:30") + 45'000, 45 * minute);
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  // The target is one day and 90 minutes after the occurrence, and its 45 seconds are dropped. The
  // series start therefore becomes Tuesday at 13:30, and Monday and Wednesday become Tuesday and
  // Thursday. until and both exceptions also move one day later.
  EXPECT_EQ(moved->startTime, at("2026-03-03 13:30"));
  EXPECT_EQ(moved->durationMs, 45 * minute);
  ASSERT_TRUE(moved->repeat.has_value());
  EXPECT_EQ(moved->repeat->weekdays, (std::vector<int>{1, 3}));
  EXPECT_EQ(moved->repeat->until, "2026-04-30");
  EXPECT_EQ(moved->exceptions, (std::vector<std::string>{"2026-03-10", "2026-03-12"}));
  EXPECT_EQ(areaAt(0), *moved);
  // Two days back, over the week's start: Tuesday and Thursday become Sunday and Tuesday.
  const auto back = store->moveBlockedSeries("gym", "2026-03-17", at("2026-03-15 13:30"), 45 * minute);
  // Weekdays come out sorted: Tuesday is 1 and Sunday is 6.
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(back->repeat->weekdays, (std::vector<int>{1, 6}));
  EXPECT_EQ(back->startTime, at("2026-03-01 13:30"));
  // Onto the other series' time: refused, nothing changes.
  EXPECT_EQ(expectRefused([&] {
              // The occurrence is moved one day back to Monday 09:00, where the other weekly
              // series runs. The move is refused and the series stays as it was.
              return store->moveBlockedSeries("gym", "2026-03-17", at("2026-03-16 09:00"), 45 * minute);
            }).code,
            "blockedAreaOverlapsBlockedArea");
}

TEST_F(BlockedAreas, MovingADailySeriesAcrossTheSpringChangeKeepsWholeDays)
{
  // A daily noon series that starts a few days before the clocks change to summer time.
  loadWith(Json::array(), Json::array({blocked("noon", "2026-03-27 12:00", 60, daily)}));
  // The occurrence is moved one day earlier and to 09:00. The shift is counted in calendar days
  // plus wall-clock time, not in fixed milliseconds.
  const auto moved = store->moveBlockedSeries("noon", "2026-03-30", at("2026-03-31 09:00"), 60 * minute);
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(moved->startTime, at("2026-03-28 09:00"));
  // On the day of the change and the day after, occurrences stay at 09:00 instead of drifting by
  // an hour.
  EXPECT_EQ(testing::describe(
                occurrencesIn(store->state().blockedAreas, at("2026-03-29 00:00"), at("2026-03-31 00:00"))),
            (std::vector<std::string>{"2026-03-29 09:00-10:00 noon", "2026-03-30 09:00-10:00 noon"}));
}

} // namespace
} // namespace tallyhour
