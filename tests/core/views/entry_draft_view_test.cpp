/*
 * Exercises entryFormView, which takes a time-entry draft and the change that produced it ("open",
 * "field", "plus", "minus", "activity", "project", "now") and returns a form. The form holds the
 * normalized draft, the project and activity choices, the parsed startTime and durationMs, canSave
 * with a problem key, and, for edits, the changes to send. Every call passes the fixture clock's
 * now, which supplies the add form's default date and time. Drafts are plain JSON objects, built
 * with add() or taken from an opened form and then patched.
 */
#include "core/views/entry_draft_view.hpp"

#include "store_fixture.hpp"

#include <string>

namespace tallyhour {
namespace {

using EntryDraftView = testing::StoreFixture;

// Now is 01:00 on 2026-01-01 in Berlin. Alpha offers Design (its default) and Support (not
// billable) and once offered Old (archived); e1 uses Old, e2 has no activity, e3 is a timer entry of
// 20 seconds from 08:00:12.345; Beta offers Review.
constexpr const char* draftWorkspace = R"({"activityScope": "project",
  "projects": [{"id": "a", "name": "Alpha", "defaultActivityId": "d"}, {"id": "b", "name": "Beta"}],
  "selectedProjectId": "a",
  "activities": [{"id": "d", "projectId": "a", "name": "Design", "hourlyRate": 90},
                 {"id": "s", "projectId": "a", "name": "Support", "billable": false},
                 {"id": "o", "projectId": "a", "name": "Old", "archived": true},
                 {"id": "r", "projectId": "b", "name": "Review", "hourlyRate": 80}],
  "entries": [{"id": "e1", "projectId": "a", "activityId": "o", "startTime": 1767164400000, "durationMs": 5400000,
               "note": "Sketches", "billable": false},
              {"id": "e2", "projectId": "a", "startTime": 1767078000000, "durationMs": 2700000},
              {"id": "e3", "projectId": "a", "activityId": "d", "startTime": 1767164412345, "durationMs": 20000,
               "note": "Call"}]})";

// Builds the draft an add form opens with for draftWorkspace, then overlays the given keys; update
// replaces only the top-level keys it names, so add({{"duration", "15"}}) changes just the
// duration.
Json add(const Json& changes = Json::object())
{
  // Project a is the selected project and d its defaultActivityId; the empty duration is what
  // keeps a fresh add form from saving.
  Json draft{{"mode", "add"},        {"entryId", nullptr}, {"projectId", "a"},
             {"date", "2026-01-01"}, {"time", "01:00"},    {"duration", ""},
             {"activityId", "d"},    {"note", ""},         {"billable", true}};
  draft.update(changes);
  return draft;
}

// One entry of a choice list; id is null for the "No activity" choice.
Json choice(Json id, const char* label)
{
  return Json{{"id", std::move(id)}, {"label", label}};
}

TEST_F(EntryDraftView, OpeningFillsTheFormForTheSelectedProjectOrTheEditedEntry)
{
  load(draftWorkspace);
  // Only the mode is given; the view fills in every other field.
  const Json opened = entryFormView(*store, i18n, clock.now(), Json{{"mode", "add"}}, "open");
  EXPECT_EQ(opened["draft"], add());
  // The archived Old is not offered to a new entry.
  EXPECT_EQ(opened["activities"], Json::array({choice("d", "Design"), choice("s", "Support")}));
  // The add form offers no project choice, because it always stays on the selected project.
  EXPECT_EQ(opened["projects"], Json::array());
  EXPECT_EQ(opened["durationMs"], nullptr);
  // startTime is already parsed from the default date and time, even though the empty duration
  // blocks saving.
  EXPECT_EQ(opened["startTime"], 1'767'225'600'000);
  EXPECT_FALSE(opened["canSave"]);
  EXPECT_FALSE(opened["canDecrease"]);
  EXPECT_EQ(opened["problem"], "errors.invalidDuration");
  EXPECT_EQ(opened["noteMaxLength"], 500);

  // Editing: the entry's own archived activity stays selectable, marked.
  const Json edited =
      entryFormView(*store, i18n, clock.now(), Json{{"mode", "edit"}, {"entryId", "e1"}}, "open");
  // e1's durationMs of 5'400'000 is 90 minutes, shown as "1:30"; its start lies 61'200'000 ms (17
  // hours) before the add form's default start.
  EXPECT_EQ(edited["draft"], (Json{{"mode", "edit"},
                                   {"entryId", "e1"},
                                   {"projectId", "a"},
                                   {"date", "2025-12-31"},
                                   {"time", "08:00"},
                                   {"duration", "1:30"},
                                   {"activityId", "o"},
                                   {"note", "Sketches"},
                                   {"billable", false}}));
  EXPECT_EQ(edited["activities"],
            Json::array({choice("d", "Design"), choice("s", "Support"), choice("o", "Old (archived)")}));
  EXPECT_EQ(edited["projects"], Json::array({choice("a", "Alpha"), choice("b", "Beta")}));
  EXPECT_TRUE(edited["canSave"]);
  // An edited entry without activity keeps "No activity" among the choices.
  const Json bare =
      entryFormView(*store, i18n, clock.now(), Json{{"mode", "edit"}, {"entryId", "e2"}}, "open");
  EXPECT_EQ(bare["draft"]["activityId"], nullptr);
  EXPECT_EQ(bare["activities"][0], choice(nullptr, "No activity"));

  // An empty workspace has no selected project, so the draft gets no projectId and the problem
  // reported is the missing project rather than the empty duration.
  load("{}");
  const Json none = entryFormView(*store, i18n, clock.now(), Json{{"mode", "add"}}, "open");
  EXPECT_EQ(none["draft"]["projectId"], nullptr);
  EXPECT_EQ(none["activities"], Json::array({choice(nullptr, "No activity")}));
  EXPECT_EQ(none["problem"], "errors.projectRequired");
  EXPECT_FALSE(none["canSave"]);
}

TEST_F(EntryDraftView, TheStepsChangeTheDurationByAQuarterHourAndNeverBelowIt)
{
  load(draftWorkspace);
  struct Case {
    const char* typed;
    const char* change;
    const char* duration;
    bool canDecrease;
  };
  // Minus never goes below 15 minutes, and unreadable text steps to 15. "1h 45m" is read as 105
  // minutes; plus gives 120, written back as plain minutes. "1,5" is kept as typed and read as
  // more than 15 minutes, so it can still decrease.
  const Case cases[] = {
      {"", "plus", "15", false},        {"1:30", "plus", "1:45", true},  {"1:30", "minus", "1:15", true},
      {"30", "minus", "15", false},     {"20", "minus", "15", false},    {"15", "minus", "15", false},
      {"abc", "minus", "15", false},    {"1h 45m", "plus", "120", true}, {"1,5", "field", "1,5", true},
      {"0:00", "field", "0:00", false},
  };
  for (const auto& c : cases) {
    const Json form = entryFormView(*store, i18n, clock.now(), add({{"duration", c.typed}}), c.change);
    EXPECT_EQ(form["draft"]["duration"], c.duration) << c.typed << " " << c.change;
    EXPECT_EQ(form["canDecrease"], c.canDecrease) << c.typed << " " << c.change;
  }
}

TEST_F(EntryDraftView, SavingNeedsAProjectAValidDurationAndARealDateAndTime)
{
  load(draftWorkspace);
  struct Case {
    Json changes;
    Json problem;
    Json startTime;
  };
  // Trace for the second case: 1'782'890'100'000 − 1'767'225'600'000 is 181 days plus 7h15m, an
  // hour less than the 8h15m wall-clock gap because the later date is in summer time. A bad
  // duration still yields a startTime; only date or time problems clear it. Hours need two digits
  // and 24:00 is rejected.
  const Case cases[] = {
      {{{"duration", "1:30"}}, nullptr, 1'767'225'600'000},
      {{{"duration", "1:30"}, {"date", "2026-07-01"}, {"time", "09:15"}}, nullptr, 1'782'890'100'000},
      {{{"duration", "1:60"}}, "errors.invalidDuration", 1'767'225'600'000},
      {{{"duration", "1:30"}, {"date", "2026-02-30"}}, "errors.invalidDateTime", nullptr},
      {{{"duration", "1:30"}, {"time", "24:00"}}, "errors.invalidDateTime", nullptr},
      {{{"duration", "1:30"}, {"time", "9:15"}}, "errors.invalidDateTime", nullptr},
      {{{"duration", "1:30"}, {"date", ""}}, "errors.invalidDateTime", nullptr},
  };
  for (const auto& c : cases) {
    const Json form = entryFormView(*store, i18n, clock.now(), add(c.changes), "field");
    EXPECT_EQ(form["problem"], c.problem) << c.changes.dump();
    // A form is saveable exactly when it reports no problem.
    EXPECT_EQ(form["canSave"], c.problem.is_null()) << c.changes.dump();
    EXPECT_EQ(form["startTime"], c.startTime) << c.changes.dump();
  }
}

TEST_F(EntryDraftView, TheActivityFollowsTheProjectAndSetsBillabilityOnlyWhileAdding)
{
  load(draftWorkspace);
  const auto form = [&](const Json& draft, const char* change) {
    return entryFormView(*store, i18n, clock.now(), draft, change)["draft"];
  };
  // Picking an activity copies its billable flag: false for Support, and back to true for Design
  // even if the switch was off.
  EXPECT_FALSE(form(add({{"activityId", "s"}}), "activity")["billable"]);
  EXPECT_TRUE(form(add({{"activityId", "d"}, {"billable", false}}), "activity")["billable"]);
  // Typing elsewhere leaves the switch as the user set it.
  EXPECT_FALSE(form(add({{"billable", false}, {"note", "x"}}), "field")["billable"]);
  // An activity the project does not offer falls back to the preselection.
  EXPECT_EQ(form(add({{"activityId", "r"}}), "field")["activityId"], "d");
  // The add form always belongs to the selected project.
  EXPECT_EQ(form(add({{"projectId", "b"}}), "field")["projectId"], "a");

  Json edit{{"mode", "edit"},       {"entryId", "e1"},    {"projectId", "b"},
            {"date", "2025-12-31"}, {"time", "08:00"},    {"duration", "1:30"},
            {"activityId", "o"},    {"note", "Sketches"}, {"billable", false}};
  // The project is already set to b and the change is "project". The activity moves to Beta's only
  // activity r, but billable stays false, because an edit keeps its billability.
  const Json moved = entryFormView(*store, i18n, clock.now(), edit, "project");
  EXPECT_EQ(moved["draft"]["projectId"], "b");
  EXPECT_EQ(moved["draft"]["activityId"], "r");
  EXPECT_FALSE(moved["draft"]["billable"]);
  EXPECT_EQ(moved["activities"], Json::array({choice("r", "Review")}));
}

TEST_F(EntryDraftView, SavingAnEditSendsOnlyWhatChangedAndKeepsExactTimes)
{
  load(draftWorkspace);
  // e3 starts 12'345 ms after 08:00 and lasts 20 s. The draft shows "08:00" and an empty duration,
  // while startTime and durationMs keep the exact values, so the untouched form is saveable and
  // sends nothing.
  const Json opened =
      entryFormView(*store, i18n, clock.now(), Json{{"mode", "edit"}, {"entryId", "e3"}}, "open");
  EXPECT_EQ(opened["draft"]["time"], "08:00");
  EXPECT_EQ(opened["draft"]["duration"], "");
  EXPECT_EQ(opened["startTime"], 1'767'164'412'345);
  EXPECT_EQ(opened["durationMs"], 20'000);
  EXPECT_TRUE(opened["canSave"]);
  EXPECT_EQ(opened["changes"], Json::object());

  struct Case {
    Json typed;
    const char* change;
    Json changes;
  };
  // Trace: "09:30" gives 1'767'169'800'000, which is 5'400'000 ms after the 08:00 minute, with the
  // 12.345 s dropped. The earlier date gives that minute minus 86'400'000. Plus on the empty
  // duration gives 15 minutes (900'000). A project change also sends the activity it forced.
  const Case cases[] = {
      {{{"note", "Call with Bob"}}, "field", {{"note", "Call with Bob"}}},
      {{{"billable", false}}, "field", {{"billable", false}}},
      {{{"duration", "15"}}, "field", {{"durationMs", 900'000}}},
      {Json::object(), "plus", {{"durationMs", 900'000}}},
      {{{"time", "09:30"}}, "field", {{"startTime", 1'767'169'800'000}}},
      {{{"date", "2025-12-30"}}, "field", {{"startTime", 1'767'078'000'000}}},
      {{{"activityId", "s"}}, "activity", {{"activityId", "s"}}},
      {{{"projectId", "b"}}, "project", {{"projectId", "b"}, {"activityId", "r"}}},
      // Typed back to what it showed, a field stands for the exact value again.
      {{{"time", "08:00"}, {"note", "Call"}}, "field", Json::object()},
  };
  for (const auto& c : cases) {
    // Each case starts again from the opened draft, so edits from earlier cases do not pile up.
    Json draft = opened["draft"];
    draft.update(c.typed);
    const Json form = entryFormView(*store, i18n, clock.now(), draft, c.change);
    EXPECT_EQ(form["changes"], c.changes) << c.typed.dump() << " " << c.change;
  }

  // The add form and a form that cannot be saved carry no changes.
  EXPECT_EQ(entryFormView(*store, i18n, clock.now(), add({{"duration", "1:30"}}), "field")["changes"],
            nullptr);
  // An unreadable duration makes the form unsaveable, so no changes are reported.
  Json broken = opened["draft"];
  broken["duration"] = "abc";
  EXPECT_EQ(entryFormView(*store, i18n, clock.now(), broken, "field")["changes"], nullptr);
}

TEST_F(EntryDraftView, NowSetsTheDateAndTimeToTheCurrentMinute)
{
  load(draftWorkspace);
  // 1'767'265'259'000 becomes 1'767'265'200'000: the 59 seconds are dropped, and the typed date
  // and time are replaced.
  clock.set(1'767'265'259'000); // 12:00:59 in Berlin
  const Json form =
      entryFormView(*store, i18n, clock.now(), add({{"date", "2025-05-05"}, {"time", "07:30"}}), "now");
  EXPECT_EQ(form["draft"]["date"], "2026-01-01");
  EXPECT_EQ(form["draft"]["time"], "12:00");
  EXPECT_EQ(form["startTime"], 1'767'265'200'000);
}

} // namespace
} // namespace tallyhour
