/*
 * Tests for the day-reconstruction actions through DayFixture. loadDay seeds the store with
 * entries, and optionally a working-hours profile. desk(date) gives the object whose actions fill
 * gaps, mark breaks, leave periods empty, move and merge entries, manage batch drafts and save
 * profiles. Each action returns either a result carrying a message and, where given, an entryId
 * and an undo token, or an error that expectRefused unwraps. Tests often take a fresh desk after a
 * change and read the outcome back from the store, the stored dayOverrides and the timeline's gap
 * count.
 */
#include "day_fixture.hpp"

namespace tallyhour::day_reconstruct {
namespace {

using namespace testing;
using tallyhour::testing::minute;

// Adds two readers of persisted state to the fixture, so tests check what was stored and not what
// an action reported.
class DayActions : public DayFixture {
protected:
  // Start and length in minutes of an entry as the store holds it.
  std::pair<Time, Time> timesOf(std::string_view id) const
  {
    // A missing entry records a non-fatal failure naming the id and yields a zero pair, so the
    // following comparison fails instead of crashing.
    const auto* entry = store->findEntry(id);
    EXPECT_NE(entry, nullptr) << id;
    // The length comes back in whole minutes, which is why the expected pairs read like 60 or 120.
    return entry ? std::pair{entry->startTime, entry->durationMs / minute} : std::pair<Time, Time>{};
  }

  Json overrideOf(LocalDate date) const
  {
    // Overrides are keyed by the date's text form. A day without an override gives a null Json
    // instead of throwing.
    return storedSettings()["dayOverrides"].value(dateText(date), Json());
  }
};

// The gap lies between e1 (9:00–10:00) and e2 (11:00–12:00). An empty project is refused first. A
// range ending at 11:30 reaches into e2 and is refused too. Only the exact 10:00–11:00 gap is
// filled.
TEST_F(DayActions, FillingAGapCreatesTheEntryAndUndoRemovesIt)
{
  loadDay({{"e1", "p1", "a1", at(monday, 9), 60}, {"e2", "p1", "a1", at(monday, 11), 60}});
  auto made = desk(monday);
  const auto refusedProject =
      expectRefused([&] { return made.fillGap(at(monday, 10), at(monday, 11), "", ""); });
  EXPECT_EQ(refusedProject.message, "Choose a project.");
  const auto refusedRange =
      expectRefused([&] { return made.fillGap(at(monday, 10), at(monday, 11, 30), "p1", "a1"); });
  EXPECT_EQ(refusedRange.message, "The selected period overlaps an existing entry.");

  const auto filled = made.fillGap(at(monday, 10), at(monday, 11), "p1", "a1");
  ASSERT_TRUE(filled) << filled.error().message;
  // The message names the filled range with local clock times.
  EXPECT_EQ(filled->message, "Gap from 10:00 to 11:00 was filled.");
  const auto* entry = store->findEntry(*filled->entryId);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->activityId, "a1");
  EXPECT_EQ(entry->note, "");
  EXPECT_EQ(timesOf(entry->id), (std::pair<Time, Time>{at(monday, 10), 60}));
  EXPECT_EQ(gapCount(desk(monday).timeline()), 0U);

  // The undo token from the fill removes exactly the created entry, which brings the single gap
  // back.
  const auto undone = desk(monday).undo(*filled->undo);
  ASSERT_TRUE(undone) << undone.error().message;
  EXPECT_EQ(undone->message, "The newly created time entry was removed.");
  EXPECT_EQ(store->findEntry(*filled->entryId), nullptr);
  EXPECT_EQ(gapCount(desk(monday).timeline()), 1U);
}

// The day has no override, so marking a break writes one built from the profile. The profile's
// hours and its configured lunch stay, and the new range is appended with source "manual" and the
// default label "Lunch break".
TEST_F(DayActions, ABreakOnADayWithoutOverrideKeepsTheProfile)
{
  loadDay({{"e1", "p1", "", at(monday, 9), 60}, {"e2", "p1", "", at(monday, 11), 60}},
          mondayProfile(true, Json::array({range("12:30", "13:00", "Lunch")})));
  const auto marked = desk(monday).markBreak(at(monday, 10), at(monday, 11));
  ASSERT_TRUE(marked) << marked.error().message;
  EXPECT_EQ(marked->message, "Gap marked as a break.");
  EXPECT_EQ(overrideOf(monday), Json::parse(R"({"start": "08:00", "end": "17:00",
      "breaks": [{"start": "12:30", "end": "13:00", "label": "Lunch", "source": "configured"},
                 {"start": "10:00", "end": "11:00", "label": "Lunch break", "source": "manual"}],
      "ignoredRanges": [], "active": true})"));
  EXPECT_EQ(gapCount(desk(monday).timeline()), 0U);
}

// Two leave-empty periods that touch, 10–11 and 11–12, are stored as one ignored range from 10:00
// to 12:00. A fill anywhere inside is refused with a message naming the whole range. Restoring the
// full range clears the list and reopens the gap.
TEST_F(DayActions, LeavingEmptyAndRestoring)
{
  loadDay({{"e1", "p1", "", at(monday, 9), 60}, {"e2", "p1", "", at(monday, 12), 60}});
  ASSERT_TRUE(desk(monday).leaveEmpty(at(monday, 10), at(monday, 11)));
  const auto second = desk(monday).leaveEmpty(at(monday, 11), at(monday, 12));
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(second->message, "The period will intentionally remain empty.");
  // Touching periods are kept as one.
  EXPECT_EQ(overrideOf(monday)["ignoredRanges"],
            Json::parse(R"([{"start": "10:00", "end": "12:00", "label": "", "source": "manual"}])"));
  auto made = desk(monday);
  EXPECT_EQ(gapCount(made.timeline()), 0U);
  // The requested 10:30–11:00 lies inside the stored range, yet the message quotes 10:00–12:00,
  // the range as stored.
  EXPECT_EQ(made.fillGap(at(monday, 10, 30), at(monday, 11), "p1", "").error().message,
            "The selected period covers intentionally empty time 10:00–12:00.");

  const auto restored = made.restoreEmpty(at(monday, 10), at(monday, 12));
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(restored->message, "The intentionally empty period is open again.");
  EXPECT_TRUE(overrideOf(monday)["ignoredRanges"].empty());
  EXPECT_EQ(gapCount(desk(monday).timeline()), 1U);
}

// The sixth field of an entry spec marks the entry locked. With e1 locked, extending it into the
// gap is refused. Moving e2's start back to 10:00 keeps its end at 12:00, so its length grows from
// 60 to 120 minutes.
TEST_F(DayActions, ExtendingAndMovingNextToLockedEntries)
{
  loadDay({{"e1", "p1", "", at(monday, 9), 60, true}, {"e2", "p1", "", at(monday, 11), 60}});
  auto made = desk(monday);
  const auto extend = expectRefused([&] { return made.extendPrevious(at(monday, 10), at(monday, 11)); });
  EXPECT_EQ(extend.message, "This entry is locked because it is invoiced or currently running.");

  const auto moved = made.moveFollowing(at(monday, 10), at(monday, 11));
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(timesOf("e2"), (std::pair<Time, Time>{at(monday, 10), 120}));
  ASSERT_TRUE(desk(monday).undo(*moved->undo));
  EXPECT_EQ(timesOf("e2"), (std::pair<Time, Time>{at(monday, 11), 60}));

  // The other way round: the previous entry grows, the invoiced next one stays.
  loadDay({{"e1", "p1", "", at(monday, 9), 60}, {"e2", "p1", "", at(monday, 11), 60, true}});
  auto other = desk(monday);
  EXPECT_EQ(expectRefused([&] { return other.moveFollowing(at(monday, 10), at(monday, 11)); }).message,
            "This entry is locked because it is invoiced or currently running.");
  ASSERT_TRUE(other.extendPrevious(at(monday, 10), at(monday, 11)));
  EXPECT_EQ(timesOf("e1"), (std::pair<Time, Time>{at(monday, 9), 120}));
}

// updateEntry with true shifts every later entry by the change in e1's end. 10:00 becomes 10:30,
// so e2 moves to 11:30 and e3, though in another project, to 13:30. A single locked follower
// refuses the whole move. An entry at 23:15 lasting 40 minutes would end at 00:25 the next day,
// which is also refused.
TEST_F(DayActions, MovingTheEndMovesTheFollowingEntries)
{
  const EntryFields later{.projectId = "p1", .start = "09:00", .end = "10:30"};
  struct Case {
    std::string name;
    std::vector<EntrySpec> entries;
    // An empty refusal means the move must succeed. Any other text is the expected error message.
    std::string refusal; // empty: the move succeeds
  };
  const std::vector<Case> cases = {
      {"all follow",
       {{"e1", "p1", "", at(monday, 9), 60},
        {"e2", "p1", "", at(monday, 11), 60},
        {"e3", "p2", "", at(monday, 13), 60}},
       ""},
      {"an invoiced one holds them all",
       {{"e1", "p1", "", at(monday, 9), 60},
        {"e2", "p1", "", at(monday, 11), 60},
        {"e3", "p2", "", at(monday, 13), 60, true}},
       "Cannot move: a following entry is invoiced or currently running."},
      {"the last one would leave the day",
       {{"e1", "p1", "", at(monday, 9), 60},
        {"e2", "p1", "", at(monday, 11), 60},
        {"e3", "p2", "", at(monday, 23, 15), 40}},
       "Cannot move: following entries would extend beyond the day."},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    loadDay(testCase.entries);
    auto made = desk(monday);
    if (!testCase.refusal.empty()) {
      EXPECT_EQ(expectRefused([&] { return made.updateEntry("e1", later, true); }).message, testCase.refusal);
      continue;
    }
    const auto moved = made.updateEntry("e1", later, true);
    ASSERT_TRUE(moved) << moved.error().message;
    // The count covers only the shifted followers, e2 and e3, not e1 itself.
    EXPECT_EQ(moved->message, "Time entry moved, 2 following entries moved along.");
    EXPECT_EQ(timesOf("e1"), (std::pair<Time, Time>{at(monday, 9), 90}));
    EXPECT_EQ(timesOf("e2"), (std::pair<Time, Time>{at(monday, 11, 30), 60}));
    EXPECT_EQ(timesOf("e3"), (std::pair<Time, Time>{at(monday, 13, 30), 60}));
    ASSERT_TRUE(desk(monday).undo(*moved->undo));
    EXPECT_EQ(timesOf("e1"), (std::pair<Time, Time>{at(monday, 9), 60}));
    // One undo restores both the edited entry and all entries moved along with it.
    EXPECT_EQ(timesOf("e3"), (std::pair<Time, Time>{at(monday, 13), 60}));
  }
}

// With the follower flag off, an edit to a locked entry is still refused.
TEST_F(DayActions, LockedEntriesAreNeverEdited)
{
  loadDay({{"e1", "p1", "", at(monday, 9), 60, true}});
  auto made = desk(monday);
  EXPECT_EQ(expectRefused([&] {
              return made.updateEntry("e1", {.projectId = "p1", .start = "09:00", .end = "09:30"}, false);
            }).message,
            "This entry is locked because it is invoiced or currently running.");
}

// e1–e3 are back to back with the same project, activity and billable flag, so they form one merge
// group. e4 differs only in billable and stays out. Notes are trimmed and repeats dropped, so
// "Mockups", " Review " and "Mockups" become "Mockups\nReview". The first entry survives with the
// summed 180 minutes.
TEST_F(DayActions, MergingConsecutiveEntries)
{
  loadDay({{"e1", "p1", "a1", at(monday, 9), 60, false, true, "Mockups"},
           {"e2", "p1", "a1", at(monday, 10), 60, false, true, " Review "},
           {"e3", "p1", "a1", at(monday, 11), 60, false, true, "Mockups"},
           {"e4", "p1", "a1", at(monday, 12), 60, false, false}});
  auto made = desk(monday);
  ASSERT_EQ(made.mergeGroups(), (std::vector<std::vector<std::string>>{{"e1", "e2", "e3"}}));
  // A strict subset of a group is refused, so partial merges are impossible.
  EXPECT_FALSE(made.merge({"e1", "e2"})); // only a whole group merges
  const auto merged = made.merge({"e1", "e2", "e3"});
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ(merged->message, "Consecutive entries were merged.");
  EXPECT_EQ(timesOf("e1"), (std::pair<Time, Time>{at(monday, 9), 180}));
  EXPECT_EQ(store->findEntry("e1")->note, "Mockups\nReview");
  EXPECT_EQ(store->findEntry("e2"), nullptr);
  EXPECT_EQ(store->findEntry("e3"), nullptr);
  // One change for the whole merge.
  EXPECT_EQ(changes.size(), 1U);
  // Different billable flags never merge.
  EXPECT_TRUE(desk(monday).mergeGroups().empty());
}

// Gaps at 9–10 and 11–12 give two drafts. Filling 11–12 directly changes the day behind the
// drafts. A later createSelected on a fresh desk then refuses as a whole, creates nothing and
// marks every draft stale.
TEST_F(DayActions, BatchDraftsTurnStaleAfterADirectFill)
{
  loadDay({{"e1", "p1", "", at(monday, 8), 60},
           {"e2", "p1", "", at(monday, 10), 60},
           {"e3", "p2", "", at(monday, 12), 60}});
  auto made = desk(monday);
  ASSERT_EQ(made.generateDrafts(), 2U);
  const auto ids = std::vector<std::string>{made.drafts()->drafts[0].id, made.drafts()->drafts[1].id};
  ASSERT_TRUE(made.decide(ids[0], Decision::selected));
  ASSERT_TRUE(desk(monday).fillGap(at(monday, 11), at(monday, 12), "p2", ""));
  const auto entriesBefore = store->state().entries.size();
  auto again = desk(monday);
  const auto created = again.createSelected();
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().message, "The drafts are no longer current. Review the gaps again.");
  EXPECT_EQ(store->state().entries.size(), entriesBefore);
  EXPECT_TRUE(std::ranges::all_of(again.drafts()->drafts, &Draft::stale));
}

// The second draft is edited to 11:00–12:30, which runs into e3 at 12:00. Creation therefore
// succeeds for the first draft only, and records the error on the second. Drafts survive into a
// new desk, so the retry edits the same draft id. A fully successful run clears the drafts.
TEST_F(DayActions, BatchReportsPartialFailureAndRetries)
{
  loadDay({{"e1", "p1", "", at(monday, 8), 60},
           {"e2", "p1", "", at(monday, 10), 60},
           {"e3", "p2", "", at(monday, 12), 60}});
  auto made = desk(monday);
  ASSERT_EQ(made.generateDrafts(), 2U);
  const auto first = made.drafts()->drafts[0].id;
  const auto second = made.drafts()->drafts[1].id;
  ASSERT_TRUE(made.decide(first, Decision::selected));
  // The second draft edited onto the entry after it: selected, and bound to fail.
  ASSERT_TRUE(made.saveDraft(second, {.projectId = "p2", .start = "11:00", .end = "12:30"}));
  const auto partial = made.createSelected();
  ASSERT_FALSE(partial);
  // The failure count is written into the message as is, without a singular form.
  EXPECT_EQ(partial.error().message, "1 entries could not be created.");
  const auto& drafts = made.drafts()->drafts;
  EXPECT_EQ(drafts[0].result, DraftResult::created);
  EXPECT_EQ(drafts[1].result, DraftResult::error);
  EXPECT_EQ(drafts[1].error, "The selected period overlaps an existing entry.");

  auto retry = desk(monday);
  ASSERT_TRUE(retry.saveDraft(second, {.projectId = "p2", .start = "11:00", .end = "12:00"}));
  const auto done = retry.createSelected();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(*done, "1 entry was created.");
  // No drafts remain once every selected draft has been created.
  EXPECT_EQ(retry.drafts(), nullptr);
  EXPECT_EQ(gapCount(desk(monday).timeline()), 0U);
}

// Editor times are clock times on the given day, turned into instants. On the spring-forward day
// 01:00 to 04:00 lasts 120 real minutes. 02:30 does not exist that day and is refused by name. An
// end before the start is refused with its own message.
TEST_F(DayActions, EditorTimesAreInstantsOnClockChangeDays)
{
  loadDay({});
  auto made = desk(springForward);
  const auto created = made.createEntry({.projectId = "p1", .start = "01:00", .end = "04:00"});
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(timesOf(*created->entryId), (std::pair<Time, Time>{at(springForward, 1), 120}));
  EXPECT_EQ(created->message, "Time entry added. It can be edited or undone here immediately.");
  EXPECT_EQ(expectRefused([&] {
              return made.createEntry({.projectId = "p1", .start = "02:30", .end = "05:00"});
            }).message,
            "This time does not exist on this day (clock change).");
  EXPECT_EQ(expectRefused([&] {
              return made.createEntry({.projectId = "p1", .start = "06:00", .end = "05:00"});
            }).message,
            "The end time must be after the start time.");
}

// Only the most recently created entry is removed. The earlier one stays, even though this is a
// fresh desk.
TEST_F(DayActions, UndoLastCreatedEntry)
{
  loadDay({});
  auto made = desk(monday);
  const auto first = made.createEntry({.projectId = "p1", .start = "09:00", .end = "10:00"});
  const auto second = made.createEntry({.projectId = "p1", .start = "10:00", .end = "11:00"});
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(desk(monday).undoLastCreated());
  EXPECT_EQ(store->findEntry(*second->entryId), nullptr);
  EXPECT_NE(store->findEntry(*first->entryId), nullptr);
}

TEST_F(DayActions, WeeklyProfileChecksAndCopiesMonday)
{
  // Builds one weekday of a profile: active flag, start, end and breaks.
  const auto day = [](bool active, std::string start, std::string end, Json breaks = Json::array()) {
    return Json{{"active", active},
                {"start", std::move(start)},
                {"end", std::move(end)},
                {"breaks", std::move(breaks)}};
  };
  const Json valid = {{"mon", day(true, "09:00", "18:00", Json::array({range("12:00", "12:45", "Lunch")}))},
                      {"tue", day(false, "08:00", "17:00")},
                      {"sat", day(true, "10:00", "14:00")}};
  // A valid, active Monday is copied onto Tuesday to Friday. Saturday keeps its own hours, and
  // Sunday is not added when missing.
  const auto copied = copyMonday(valid, i18n);
  for (const char* key : {"tue", "wed", "thu", "fri"})
    EXPECT_EQ(copied[key], valid["mon"]) << key;
  EXPECT_EQ(copied["sat"], valid["sat"]);
  EXPECT_FALSE(copied.contains("sun"));

  struct Case {
    Json monday;
    std::vector<std::string> messages;
  };
  // One broken Monday per rule: inverted hours, a zero-length break, a break outside working hours
  // and overlapping breaks. The inactive day with inverted hours yields no message, since inactive
  // days are not checked.
  const std::vector<Case> cases = {
      {day(true, "17:00", "09:00"), {"The end time must be after the start time."}},
      {day(true, "09:00", "17:00", Json::array({range("12:00", "12:00")})),
       {"A break must have a positive duration."}},
      {day(true, "09:00", "17:00", Json::array({range("08:00", "09:30")})),
       {"Breaks must be within working hours."}},
      {day(true, "09:00", "17:00", Json::array({range("13:00", "14:00"), range("12:00", "13:30")})),
       {"Breaks must not overlap."}},
      {day(false, "17:00", "09:00"), {}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.monday.dump());
    const Json profile = {{"mon", testCase.monday}, {"tue", testCase.monday}};
    EXPECT_EQ(checkProfile(profile, i18n).messages, testCase.messages);
    // Copying needs an active, valid Monday.
    EXPECT_EQ(copyMonday(profile, i18n), profile);
  }

  loadDay({});
  auto made = desk(monday);
  const Json invalid = {{"mon", cases[0].monday}};
  // A profile with any failing day is refused as a whole, with one general message.
  EXPECT_EQ(expectRefused([&] { return made.saveProfile(invalid); }).message,
            "Please correct the marked working hours or breaks.");
  const auto saved = made.saveProfile(valid);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved->message, "Working-hours profile saved.");
  // The saved profile is read back from stored settings, not from the action's result.
  EXPECT_EQ(storedSettings()["profile"]["mon"]["start"], "09:00");
}

} // namespace
} // namespace tallyhour::day_reconstruct
