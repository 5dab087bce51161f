/*
 * Tests normaliseWorkspaceText, which turns stored or imported workspace text into a
 * NormalisedWorkspace: a repaired WorkspaceState plus per-kind counts of records it dropped. Most
 * tests go through the fixture's load, which normalises with a fixed clock and English texts and
 * flags any refusal. roundTrip then serialises the state and parses it again, so tests can check
 * the stored JSON shape instead of the in-memory types. The cases cover unwrapping of export and
 * legacy members, dropping and repair of records, field defaults and ranges, duplicate members,
 * the free-form plugin store, stable round trips and the refusal of malformed text.
 */
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

#include "fixed_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tallyhour {
namespace {

using testing::FixedClock;

class NormaliseTest : public ::testing::Test {
protected:
  // Sets TZ with overwrite and calls tzset so the C library rereads the zone. The blocked-area
  // test derives weekdays and calendar days from millisecond starts in local time, and its
  // expected days only hold in this zone.
  void SetUp() override
  {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }

  // Uses EXPECT rather than ASSERT, so a refused document logs its text and the test still gets a
  // value: a default-constructed NormalisedWorkspace.
  NormalisedWorkspace load(const std::string& text)
  {
    // The clock supplies createdAt for records that lack it. The I18n object supplies fallback
    // names such as "Unnamed customer".
    auto result = normaliseWorkspaceText(text, {clock, i18n});
    EXPECT_TRUE(result.has_value()) << text;
    return result ? std::move(*result) : NormalisedWorkspace{};
  }

  // Loads a document and returns it written back, for checks on the stored shape.
  Json roundTrip(const std::string& text) { return *parseJson(serialiseWorkspace(load(text).state)); }

  // now() does not move, so checks such as createdAt == clock.now() hold exactly.
  FixedClock clock;
  I18n i18n{Language::en};
};

// None of these are refused. Top-level values that are not objects, a "data" wrapper that is not
// an object, and a current member whose text fails to parse all give the default state. Only
// unparseable outer text is refused, as the malformed-document test shows.
TEST_F(NormaliseTest, NonObjectsGiveTheDefaultStateWithNothingDropped)
{
  for (const char* text :
       {"null", "[]", "42", "\"text\"", "{\"data\": 5}", "{\"tallyhour-v1\": \"{broken\"}"}) {
    const auto loaded = load(text);
    EXPECT_EQ(loaded.state, WorkspaceState{}) << text;
    EXPECT_EQ(loaded.dropped, DroppedCounts{}) << text;
  }
}

// A default WorkspaceState is global, but a stored document without the member loads as
// project-scoped. Only exact lower-case names are accepted, so "GLOBAL" and the number 1 also fall
// back to project.
TEST_F(NormaliseTest, StoredStateWithoutScopeIsProjectScopedWhileNewWorkspacesAreGlobal)
{
  EXPECT_EQ(WorkspaceState{}.activityScope, ActivityScope::global);
  const std::pair<const char*, ActivityScope> cases[] = {
      {R"({})", ActivityScope::project},
      {R"({"activityScope": "global"})", ActivityScope::global},
      {R"({"activityScope": "mixed"})", ActivityScope::mixed},
      {R"({"activityScope": "GLOBAL"})", ActivityScope::project},
      {R"({"activityScope": 1})", ActivityScope::project},
  };
  for (const auto& [text, scope] : cases)
    EXPECT_EQ(load(text).state.activityScope, scope) << text;
}

// Reading the cases: a "data" wrapper is unwrapped, the current member is read, and a legacy
// member may hold its state as JSON text that is parsed again. When both legacy members exist,
// "tallylite-v1" wins. A wrapper around a member unwraps both levels.
TEST_F(NormaliseTest, UnwrapsExportsAndLegacyMembersInOrder)
{
  const std::pair<const char*, const char*> cases[] = {
      {R"({"data": {"projects": [{"id": "p", "name": "Wrapped"}]}})", "Wrapped"},
      {R"({"tallyhour-v1": {"projects": [{"id": "p", "name": "Current"}]}})", "Current"},
      {R"({"tallylite-v1": "{\"projects\": [{\"id\": \"p\", \"name\": \"Text\"}]}"})", "Text"},
      {R"({"project-time-tracker-v1": {"projects": [{"id": "p", "name": "Oldest"}]},
           "tallylite-v1": {"projects": [{"id": "p", "name": "Older"}]}})",
       "Older"},
      {R"({"data": {"tallyhour-v1": {"projects": [{"id": "p", "name": "Both"}]}}})", "Both"},
  };
  for (const auto& [text, name] : cases) {
    const auto state = load(text).state;
    ASSERT_EQ(state.projects.size(), 1u) << text;
    EXPECT_EQ(state.projects[0].name, name);
  }
}

// Traced counts: customers 2 (numeric id, non-object), projects 1 (no id), activities 1 (unknown
// project), entries 3 (unknown project, text start, null duration), invoices 1 (numeric number),
// blocked areas 1 (59999 ms, under one minute). That gives 2+1+1+3+1+1 = 9. An unknown customerId
// clears the field but keeps the project, and the empty company object is not counted.
TEST_F(NormaliseTest, DropsInvalidRecordsAndCountsThemPerKind)
{
  const auto loaded = load(R"({
    "customers": [{"id": "c1", "name": "ACME"}, {"id": 5, "name": "x"}, "junk"],
    "projects": [{"id": "p1", "name": "Web", "customerId": "gone"}, {"name": "no id"}],
    "activities": [{"id": "a1", "projectId": "p1", "name": "Design"}, {"id": "a2", "projectId": "gone", "name": "x"},
                   {"id": "a3", "projectId": 7, "name": "Global"}],
    "entries": [
      {"id": "e1", "projectId": "p1", "startTime": 1000, "durationMs": 60000},
      {"id": "e2", "projectId": "gone", "startTime": 1000, "durationMs": 60000},
      {"id": "e3", "projectId": "p1", "startTime": "soon", "durationMs": 60000},
      {"id": "e4", "projectId": "p1", "startTime": 1000, "durationMs": null}
    ],
    "invoices": [{"id": "i1", "number": "0001"}, {"id": "i2", "number": 2}],
    "blockedAreas": [{"id": "b1", "startTime": 0, "durationMs": 59999}],
    "company": {}
  })");
  EXPECT_EQ(loaded.dropped.customers, 2);
  EXPECT_EQ(loaded.dropped.projects, 1);
  EXPECT_EQ(loaded.dropped.activities, 1);
  EXPECT_EQ(loaded.dropped.entries, 3);
  EXPECT_EQ(loaded.dropped.invoices, 1);
  EXPECT_EQ(loaded.dropped.blockedAreas, 1);
  EXPECT_EQ(loaded.dropped.total(), 9);
  EXPECT_EQ(loaded.state.projects[0].customerId, std::nullopt);
  // A project id that is not a text counts as no project: the activity is global.
  EXPECT_EQ(loaded.state.activities[1].projectId, std::nullopt);
  // A collection stored as an object instead of an array yields no records and counts no drops.
  EXPECT_EQ(load(R"({"projects": {}})").dropped, DroppedCounts{});
}

// An entry keeps its activity only if that activity is global or belongs to the entry's own
// project. Otherwise the activity is cleared but the entry is kept. The timer follows the same
// rule: "own" belongs to p1, the timer runs on p2, so it loses the activity. With no stored
// selection, the first project, p1, is selected.
TEST_F(NormaliseTest, EntryActivityMustBeGlobalOrOfTheSameProject)
{
  const auto state = load(R"({
    "projects": [{"id": "p1", "name": "A"}, {"id": "p2", "name": "B"}],
    "activities": [{"id": "own", "projectId": "p1", "name": "Own"}, {"id": "other", "projectId": "p2", "name": "Other"},
                   {"id": "global", "projectId": null, "name": "Global"}],
    "entries": [
      {"id": "e1", "projectId": "p1", "activityId": "own", "startTime": 1, "durationMs": 1},
      {"id": "e2", "projectId": "p1", "activityId": "other", "startTime": 1, "durationMs": 1},
      {"id": "e3", "projectId": "p1", "activityId": "global", "startTime": 1, "durationMs": 1},
      {"id": "e4", "projectId": "p1", "activityId": "missing", "startTime": 1, "durationMs": -5}
    ],
    "activeTimer": {"projectId": "p2", "activityId": "own", "startedAt": 99, "note": "n", "billable": false}
  })")
                         .state;
  // Entry e4 shows the remaining repairs. Its unknown activity is cleared, and its negative
  // duration is raised to 0.
  ASSERT_EQ(state.entries.size(), 4u);
  EXPECT_EQ(state.entries[0].activityId, "own");
  EXPECT_EQ(state.entries[1].activityId, std::nullopt);
  EXPECT_EQ(state.entries[2].activityId, "global");
  EXPECT_EQ(state.entries[3].activityId, std::nullopt);
  EXPECT_EQ(state.entries[3].durationMs, 0);
  EXPECT_EQ(state.entries[3].createdAt, 1); // defaults to the start
  ASSERT_TRUE(state.activeTimer);
  EXPECT_EQ(state.activeTimer->activityId, std::nullopt);
  EXPECT_FALSE(state.activeTimer->billable);
  EXPECT_EQ(state.selectedProjectId, "p1");
}

// A timer is dropped when its project is unknown or when it has no startedAt. A selection that
// names no existing project becomes empty.
TEST_F(NormaliseTest, ActiveTimerAndSelectionNeedExistingProjects)
{
  const auto state = load(R"({"projects": [{"id": "p1", "name": "A"}, {"id": "p2", "name": "B"}],
    "selectedProjectId": "p2", "activeTimer": {"projectId": "gone", "startedAt": 5}})")
                         .state;
  EXPECT_EQ(state.selectedProjectId, "p2");
  EXPECT_FALSE(state.activeTimer);
  EXPECT_FALSE(load(R"({"projects": [{"id": "p", "name": "A"}], "activeTimer": {"projectId": "p"}})")
                   .state.activeTimer);
  EXPECT_EQ(load(R"({"selectedProjectId": "x"})").state.selectedProjectId, std::nullopt);
}

// Repair rules per field. Blank names get the localised fallback. The address keeps its blanks and
// newline, while email and number are trimmed. A missing createdAt takes the clock's time. An
// unknown colour name is dropped. Negative or non-numeric rates become 0. A budget with amount 0
// is removed. Flags that are not booleans take their defaults: billable true, archived false.
TEST_F(NormaliseTest, RecordFieldsFollowTheirRules)
{
  const auto state = load(R"({
    "customers": [{"id": "c", "name": "  ", "address": "  Street 1\n", "email": " a@b.c ", "number": " 7 "}],
    "projects": [{"id": "p", "name": "  Web ", "color": "blue", "hourlyRate": -3, "customerId": "c",
                  "budget": {"amount": 10, "unit": "money", "period": "monthly"}, "managed": false, "archived": true},
                 {"id": "q", "name": "Q", "color": "magenta", "hourlyRate": "abc", "budget": {"amount": 0}}],
    "activities": [{"id": "a", "projectId": null, "name": "", "billable": "no", "hourlyRate": -1, "archived": 1}]
  })")
                         .state;
  EXPECT_EQ(state.customers[0].name, "Unnamed customer");
  EXPECT_EQ(state.customers[0].address, "  Street 1\n");
  EXPECT_EQ(state.customers[0].email, "a@b.c");
  EXPECT_EQ(state.customers[0].number, "7");
  EXPECT_EQ(state.customers[0].createdAt, clock.now());
  const auto& web = state.projects[0];
  EXPECT_EQ(web.name, "Web");
  EXPECT_EQ(web.color, "blue");
  EXPECT_EQ(web.hourlyRate, 0);
  EXPECT_EQ(web.customerId, "c");
  EXPECT_EQ(web.budget, (Budget{10, BudgetUnit::money, BudgetPeriod::monthly}));
  EXPECT_FALSE(web.managed);
  EXPECT_TRUE(web.archived);
  EXPECT_EQ(state.projects[1].color, std::nullopt);
  EXPECT_EQ(state.projects[1].hourlyRate, 0);
  EXPECT_EQ(state.projects[1].budget, std::nullopt);
  const auto& activity = state.activities[0];
  EXPECT_EQ(activity.name, "Unnamed activity");
  EXPECT_TRUE(activity.billable);
  EXPECT_EQ(activity.hourlyRate, 0);
  EXPECT_FALSE(activity.archived);
}

// The assertions pin the stored shape. A project writes managed when true and omits archived when
// false, yet the activity writes archived even when false. On entry e, which is neither invoiced
// nor managed, externalLock and managedGroup are not written. On f, which is both, externalLock
// stays and managedGroup is written as empty text.
TEST_F(NormaliseTest, FlagsAreWrittenOnlyWhenTrue)
{
  const auto json = roundTrip(R"({
    "projects": [{"id": "p", "name": "A", "managed": true, "archived": false}],
    "activities": [{"id": "a", "name": "X", "archived": false}],
    "entries": [{"id": "e", "projectId": "p", "startTime": 1, "durationMs": 1, "invoiced": false, "externalLock": true,
                 "managed": false, "managedGroup": "g"},
                {"id": "f", "projectId": "p", "startTime": 1, "durationMs": 1, "invoiced": true, "externalLock": true,
                 "managed": true}]
  })");
  EXPECT_EQ(json["projects"][0]["managed"], true);
  EXPECT_FALSE(json["projects"][0].contains("archived"));
  EXPECT_EQ(json["activities"][0]["archived"], false);
  EXPECT_FALSE(json["entries"][0].contains("externalLock"));
  EXPECT_FALSE(json["entries"][0].contains("managedGroup"));
  EXPECT_EQ(json["entries"][1]["externalLock"], true);
  EXPECT_EQ(json["entries"][1]["managedGroup"], "");
}

// One case per row: a stored company object, the member to read back after a round trip, and its
// expected JSON value.
struct CompanyCase {
  const char* stored;
  const char* field;
  Json expected;
};

TEST_F(NormaliseTest, CompanyFieldsFallBackToTheirDefaults)
{
  const CompanyCase cases[] = {
      {R"({"paymentTermDays": 0})", "paymentTermDays", 14},
      {R"({"paymentTermDays": -3})", "paymentTermDays", 14},
      {R"({"paymentTermDays": 0.5})", "paymentTermDays", 14},
      {R"({"paymentTermDays": 1.5})", "paymentTermDays", 1},
      {R"({"paymentTermDays": "30"})", "paymentTermDays", 30},
      {R"({"paymentTermDays": ""})", "paymentTermDays", 14},
      {R"({"vatRate": 0})", "vatRate", 0},
      {R"({"vatRate": "x"})", "vatRate", 19},
      {R"({"nextInvoiceNumber": 0})", "nextInvoiceNumber", 1},
      {R"({"nextInvoiceNumber": 7.9})", "nextInvoiceNumber", 7},
      {R"({"invoiceInlineItemLimit": 50})", "invoiceInlineItemLimit", 20},
      {R"({"invoiceInlineItemLimit": "many"})", "invoiceInlineItemLimit", 8},
      {R"({"roundingMode": "UP"})", "roundingMode", "nearest"},
      {R"({"roundingMode": "up"})", "roundingMode", "up"},
      {R"({"currency": "USD"})", "currency", "USD"},
      {R"({"currency": "GBP"})", "currency", "EUR"},
      {R"({"name": " Me ", "invoiceNumberPrefix": " R- "})", "invoiceNumberPrefix", " R- "},
      {R"({"logo": "data:image/png;base64,iVBORw0KGgo="})", "logo", "data:image/png;base64,iVBORw0KGgo="},
      {R"({"logo": "data:image/gif;base64,R0lG"})", "logo", ""},
      {R"({"logo": "data:image/png;base64,iVBO===="})", "logo", ""},
      {R"({"logo": "data:image/png;base64,iVBO\n"})", "logo", ""},
  };
  for (const auto& c : cases) {
    const std::string document = std::string(R"({"company": )") + c.stored + "}";
    EXPECT_EQ(roundTrip(document)["company"][c.field], c.expected) << c.stored;
  }
  // The data-URL prefix plus 32768 base64 characters, checked directly against isValidLogo.
  const std::string tooLarge = "data:image/png;base64," + std::string(32'768, 'A');
  EXPECT_FALSE(isValidLogo(tooLarge));
}

// Same shape as CompanyCase, for the settings object.
struct SettingsCase {
  const char* stored;
  const char* field;
  Json expected;
};

// Traced rules. A workday only 5 minutes long resets to 480–1020. An end beyond the day is capped
// at 1440, and start 7 reads back as 0. Equal values at 1440 move the start back to 1425. A
// non-numeric start also resets the end to 1020. Picker times need two-digit hours below 24, and a
// minimum after the maximum resets both. A step of 7 becomes 15. Flags accept only JSON booleans.
// Backup reminders are clamped to 1..365, and a negative lastBackupAt becomes 0.
TEST_F(NormaliseTest, SettingsFollowTheirRules)
{
  const SettingsCase cases[] = {
      {R"({"workdayStartMinutes": 1000, "workdayEndMinutes": 1005})", "workdayStartMinutes", 480},
      {R"({"workdayStartMinutes": 1000, "workdayEndMinutes": 1005})", "workdayEndMinutes", 1020},
      {R"({"workdayStartMinutes": 7, "workdayEndMinutes": 2000})", "workdayStartMinutes", 0},
      {R"({"workdayStartMinutes": 7, "workdayEndMinutes": 2000})", "workdayEndMinutes", 1440},
      {R"({"workdayStartMinutes": 1440, "workdayEndMinutes": 1440})", "workdayStartMinutes", 1425},
      {R"({"workdayStartMinutes": "x", "workdayEndMinutes": 600})", "workdayEndMinutes", 1020},
      {R"({"timePickerMinTime": "23:00", "timePickerMaxTime": "07:00"})", "timePickerMinTime", "06:00"},
      {R"({"timePickerMinTime": "23:00", "timePickerMaxTime": "07:00"})", "timePickerMaxTime", "22:00"},
      {R"({"timePickerMinTime": "7:00"})", "timePickerMinTime", "06:00"},
      {R"({"timePickerMinTime": "24:00"})", "timePickerMinTime", "06:00"},
      {R"({"timePickerMinTime": "05:30"})", "timePickerMinTime", "05:30"},
      {R"({"timePickerMinuteStep": 10})", "timePickerMinuteStep", 10},
      {R"({"timePickerMinuteStep": 7})", "timePickerMinuteStep", 15},
      {R"({"confirmEntryDelete": 0})", "confirmEntryDelete", true},
      {R"({"confirmEntryDelete": false})", "confirmEntryDelete", false},
      {R"({"onboardingCompleted": "true"})", "onboardingCompleted", false},
      {R"({"onboardingCompleted": true})", "onboardingCompleted", true},
      {R"({"idleNudgeMinutes": 0})", "idleNudgeMinutes", 0},
      {R"({"backupReminderDays": 0})", "backupReminderDays", 1},
      {R"({"backupReminderDays": 1000})", "backupReminderDays", 365},
      {R"({"headerClockStyle": "digital"})", "headerClockStyle", "digital"},
      {R"({"lastBackupAt": -5})", "lastBackupAt", 0},
  };
  for (const auto& c : cases) {
    const std::string document = std::string(R"({"settings": )") + c.stored + "}";
    EXPECT_EQ(roundTrip(document)["settings"][c.field], c.expected) << c.stored << " " << c.field;
  }
  const auto liveHelp =
      roundTrip(R"({"settings": {"liveHelp": {"enabled": false, "mode": "detailed", "delayMs": -1}}})");
  EXPECT_EQ(
      liveHelp["settings"]["liveHelp"],
      Json::parse(R"({"enabled": false, "mode": "detailed", "delayMs": 0, "showDisabledHints": true})"));
}

// Invoices stay raw JSON, nested unknown members included. Only the status members are rewritten:
// "draft" becomes "issued", discardable is removed, a sentAt of 0 becomes null, and canceledAt is
// cleared unless the status is canceled. The canceled invoice keeps both timestamps.
TEST_F(NormaliseTest, InvoicesAreKeptMemberForMemberExceptTheirStatusFields)
{
  const auto json = roundTrip(R"({"invoices": [
    {"id": "i1", "number": "2026-0007", "custom": {"deep": [1, 2.5, "x"]}, "status": "draft", "discardable": true,
     "sentAt": 0, "canceledAt": 17},
    {"id": "i2", "number": "2026-0012", "status": "canceled", "sentAt": 1700000000000, "canceledAt": 18}
  ], "company": {"invoiceNumberPrefix": "2026-", "nextInvoiceNumber": 9}})");
  const auto& first = json["invoices"][0];
  EXPECT_EQ(first["custom"], Json::parse(R"({"deep": [1, 2.5, "x"]})"));
  EXPECT_EQ(first["status"], "issued");
  EXPECT_FALSE(first.contains("discardable"));
  EXPECT_TRUE(first["sentAt"].is_null());
  EXPECT_TRUE(first["canceledAt"].is_null());
  EXPECT_EQ(json["invoices"][1]["sentAt"], 1700000000000);
  EXPECT_EQ(json["invoices"][1]["canceledAt"], 18);
  // Number 12 is taken (canceled invoices count), so the next number is raised to 13.
  EXPECT_EQ(json["company"]["nextInvoiceNumber"], 13);
}

TEST_F(NormaliseTest, LaterDuplicateMembersWinEverywhere)
{
  // The check and the copy must see the same member, or a record kept now is dropped on reload.
  const auto loaded = load(R"({"invoices": [{"id": "i1", "number": "RE-1", "number": 7},
                                            {"id": "i2", "number": 7, "number": "RE-2"}],
                               "projects": [{"id": "p", "name": "Old", "name": "New"}]})");
  // The first invoice's last "number" is 7, not text, so it is dropped. The second's last is
  // "RE-2", so it is kept.
  ASSERT_EQ(loaded.state.invoices.size(), 1u);
  EXPECT_EQ(loaded.state.invoices[0]["number"], "RE-2");
  EXPECT_EQ(loaded.dropped.invoices, 1);
  EXPECT_EQ(loaded.state.projects[0].name, "New");
}

// Plugin store rules from the expectations. enabled keeps only boolean values and drops
// "__proto__". settings keeps only object values, drops "constructor", and preserves member order
// and the written form 1.0, which is checked as exact text. In data, records without a non-empty
// id and non-objects are dropped. A later record with the same id replaces the earlier one in its
// place, so n1 comes first with v 3. The keys Bad and alsoBad are dropped.
TEST_F(NormaliseTest, PluginStoreKeepsFreeFormContentAndCollapsesDuplicateRecords)
{
  const auto json = roundTrip(R"({"plugins": {
    "enabled": {"tallyhour.mail": true, "__proto__": true, "x": "yes"},
    "settings": {"tallyhour.mail": {"z": 1, "a": {"b": [null, 1.0]}}, "bad": [], "constructor": {}},
    "data": {"tallyhour.notes": {
      "notes": [{"id": "n1", "v": 1}, {"id": ""}, {"v": 2}, {"id": "n2"}, {"id": "n1", "v": 3}, 5],
      "Bad": [{"id": "x"}], "alsoBad": {"id": "y"}}}
  }})");
  EXPECT_EQ(json["plugins"]["enabled"], Json::parse(R"({"tallyhour.mail": true})"));
  EXPECT_EQ(dumpJson(json["plugins"]["settings"]), R"({"tallyhour.mail":{"z":1,"a":{"b":[null,1.0]}}})");
  EXPECT_EQ(json["plugins"]["data"]["tallyhour.notes"],
            Json::parse(R"({"notes": [{"id": "n1", "v": 3}, {"id": "n2"}]})"));
}

TEST_F(NormaliseTest, BlockedAreasAreRepairedOrDropped)
{
  // 2026-03-11 is a Wednesday (weekday 2); 10:00 in Berlin.
  const std::string start = "1773219600000";
  // Repairs traced on b1: the id and label are trimmed and a fractional start is accepted. The
  // weekdays lose 9 and 2.5, then are sorted and de-duplicated to {1, 4}. The exceptions lose an
  // impossible day, then are sorted and de-duplicated. A weekly repeat without weekdays takes the
  // start's weekday, 2. An unknown frequency removes the repeat, and its exceptions with it. An
  // empty id and a duration over one day (86400001 ms) are dropped.
  const auto state =
      load(R"({"blockedAreas": [
    {"id": " b1 ", "startTime": )" +
           start + R"(.4, "durationMs": 3600000, "label": "  Lunch  ", "locked": true,
     "repeat": {"freq": "weekly", "weekdays": [4, 1, 4, 9, 2.5], "until": "2026-03-01"},
     "exceptions": ["2026-03-20", "2026-03-13", "2026-02-30", "2026-03-13"]},
    {"id": "b2", "startTime": )" +
           start + R"(, "durationMs": 60000, "repeat": {"freq": "weekly", "until": "2026-04-30"}},
    {"id": "b3", "startTime": )" +
           start + R"(, "durationMs": 60000, "repeat": {"freq": "hourly"}, "exceptions": ["2026-03-12"]},
    {"id": "", "startTime": 0, "durationMs": 60000},
    {"id": "b4", "startTime": 0, "durationMs": 86400001}
  ]})");
  ASSERT_EQ(state.state.blockedAreas.size(), 3u);
  EXPECT_EQ(state.dropped.blockedAreas, 2);
  const auto& first = state.state.blockedAreas[0];
  EXPECT_EQ(first.id, "b1");
  EXPECT_EQ(first.label, "Lunch");
  EXPECT_EQ(first.repeat->weekdays, (std::vector<int>{1, 4}));
  EXPECT_EQ(first.repeat->until, std::nullopt); // before the start day
  EXPECT_EQ(first.exceptions, (std::vector<std::string>{"2026-03-13", "2026-03-20"}));
  const auto& second = state.state.blockedAreas[1];
  EXPECT_EQ(second.repeat->weekdays, (std::vector<int>{2}));
  EXPECT_EQ(second.repeat->until, "2026-04-30");
  EXPECT_FALSE(state.state.blockedAreas[2].repeat);
  EXPECT_TRUE(state.state.blockedAreas[2].exceptions.empty());
}

// The text mixes non-ASCII letters, escaped quotes and backslashes, a control character, a huge
// number inside a raw invoice and free plugin settings. The first save must be a fixed point:
// loading it and saving again gives the same text.
TEST_F(NormaliseTest, RoundTripIsStable)
{
  const std::string text =
      R"({"activityScope": "mixed", "projects": [{"id": "p", "name": "Ünïcödé \"q\" \\ \n", "budget": {"amount": 1.5}}],
    "customers": [{"id": "c", "name": "C", "createdAt": 5}], "entries": [{"id": "e", "projectId": "p", "startTime": 3, "durationMs": 4, "note": "\u0001"}],
    "invoices": [{"id": "i", "number": "1", "n": 1e300}], "plugins": {"settings": {"x": {"k": "v"}}},
    "blockedAreas": [{"id": "b", "startTime": 1, "durationMs": 60000, "label": ")" +
      std::string(79, 'x') + R"( cut here"}]})";
  const auto first = load(text).state;
  // The over-long label loses its tail and keeps only the 79 x characters.
  EXPECT_EQ(first.blockedAreas[0].label, std::string(79, 'x'));
  const std::string once = serialiseWorkspace(first);
  EXPECT_EQ(serialiseWorkspace(load(once).state), once);
}

TEST_F(NormaliseTest, WholeNumbersBeyondSixtyFourBitsSurviveASaveAndReload)
{
  // Kept as given (any finite VAT rate stays), but their full digit string would not read back; rates
  // out of range fall back to their defaults.
  for (const char* stored :
       {R"({"company": {"vatRate": "000000000202197829382473034410"}})",
        R"({"company": {"vatRate": -1e19}, "projects": [{"id": "p", "name": "P", "hourlyRate": 4e25}]})"}) {
    const auto first = load(stored).state;
    const std::string once = serialiseWorkspace(first);
    // Reloads through normaliseWorkspaceText itself so a refusal stops the test via ASSERT before
    // second is dereferenced.
    const auto second = normaliseWorkspaceText(once, {clock, i18n});
    ASSERT_TRUE(second.has_value()) << once;
    EXPECT_TRUE(second->state == first) << once;
    EXPECT_EQ(serialiseWorkspace(second->state), once);
  }
  // Numeric text with leading zeros is read as a double, so the 30-digit string becomes about
  // 2.02e20.
  EXPECT_EQ(load(R"({"company": {"vatRate": "000000000202197829382473034410"}})").state.company.vatRate,
            2.0219782938247303e+20);
}

// Rates and amounts beyond what whole cents of an invoice can hold are not kept. A VAT rate is kept as
// stored, whatever its size: an invoice it would overflow is refused instead.
TEST_F(NormaliseTest, MoneyOutOfRangeFallsBackToItsDefault)
{
  // A rate string used for the project rate, the activity rate and the budget amount, with what
  // each should read back as.
  struct Case {
    const char* rate;
    double projectRate;
    std::optional<double> activityRate;
    std::optional<double> budget;
  };
  // 999999999.99 is kept everywhere. From 1e9 up, including the same value given as text, the
  // project rate becomes 0 and the activity rate and budget disappear.
  const Case cases[] = {
      {"999999999.99", 999'999'999.99, 999'999'999.99, 999'999'999.99},
      {"1e9", 0, std::nullopt, std::nullopt},
      {"1e17", 0, std::nullopt, std::nullopt},
      {"\"1e17\"", 0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(R"({"projects": [{"id": "p", "name": "P", "hourlyRate": )") +
                             c.rate + R"(, "budget": {"amount": )" + c.rate + R"(, "unit": "money"}}],
      "activities": [{"id": "a", "name": "A", "hourlyRate": )" +
                             c.rate + "}]}";
    const auto state = load(text).state;
    EXPECT_EQ(state.projects[0].hourlyRate, c.projectRate) << c.rate;
    EXPECT_EQ(state.activities[0].hourlyRate, c.activityRate) << c.rate;
    EXPECT_EQ(state.projects[0].budget ? std::optional(state.projects[0].budget->amount) : std::nullopt,
              c.budget)
        << c.rate;
  }
  // VAT rates below 0 or above 100 are kept as given. Only non-numeric text falls back to 19.
  for (const auto& [stored, kept] :
       {std::pair{"0", 0.0}, std::pair{"100", 100.0}, std::pair{"7.7", 7.7}, std::pair{"100.5", 100.5},
        std::pair{"-1", -1.0}, std::pair{"\"x\"", 19.0}}) {
    EXPECT_EQ(load(std::string(R"({"company": {"vatRate": )") + stored + "}}").state.company.vatRate, kept)
        << stored;
  }
}

// 100000 nested arrays, a lone 0xFF byte that is not valid UTF-8, and an unterminated object are
// all refused rather than loaded. In the loaded document, a start of 1e300 and a duration of
// 2^64−1 drop both entries. A rate of 1e308 becomes 0, and a payment term of −1e300 becomes 14.
TEST_F(NormaliseTest, HostileDocumentsAreRefusedOrNormalisedWithoutCrashing)
{
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_FALSE(normaliseWorkspaceText(deep, {clock, i18n}).has_value());
  EXPECT_FALSE(normaliseWorkspaceText("{\"projects\": [\"\xff\"]}", {clock, i18n}).has_value());
  EXPECT_FALSE(normaliseWorkspaceText("{", {clock, i18n}).has_value());
  const auto huge = load(R"({"projects": [{"id": "p", "name": "P", "hourlyRate": 1e308}],
    "entries": [{"id": "e", "projectId": "p", "startTime": 1e300, "durationMs": 1},
                {"id": "f", "projectId": "p", "startTime": 1, "durationMs": 18446744073709551615}],
    "company": {"nextInvoiceNumber": 1e300, "paymentTermDays": -1e300}})");
  EXPECT_EQ(huge.dropped.entries, 2);
  EXPECT_EQ(huge.state.projects[0].hourlyRate, 0);
  EXPECT_EQ(huge.state.company.paymentTermDays, 14);
}

} // namespace
} // namespace tallyhour
