/*
 * Tests entryRow and liveRow, which turn a stored entry or the running timer into a display row.
 * Each looks up project, customer and activity through a RecordLookup built from the store's
 * state, and estimates a value from the duration and the project's rate. The workspace text sets
 * up one fully configured project, one without rate or customer, and one whose customer is
 * missing. Records that don't resolve fall back to placeholder names rather than failing, and
 * toJson writes absent values as null.
 */
#include "core/timesheet/entry_row.hpp"

#include "store_fixture.hpp"

#include <string>

namespace tallyhour {
namespace {

using EntryRows = testing::StoreFixture;

// "web" of customer "acme" at 80/h with a project activity and a global one; "bare" without rate or
// customer; "orphan" names a customer that does not exist.
constexpr const char* workspaceText = R"({
  "customers": [{"id": "acme", "name": "ACME"}],
  "projects": [
    {"id": "web", "name": "Web", "hourlyRate": 80, "customerId": "acme"},
    {"id": "bare", "name": "Bare"},
    {"id": "orphan", "name": "Orphan", "hourlyRate": 50, "customerId": "gone"}],
  "activities": [
    {"id": "design", "projectId": "web", "name": "Design", "hourlyRate": 100, "archived": true, "billable": false},
    {"id": "meet", "name": "Meeting"}],
  "entries": [
    {"id": "e1", "projectId": "web", "activityId": "design", "startTime": 1767225600000, "durationMs": 5400000,
     "note": "Layout", "invoiced": true, "invoiceId": "i1"},
    {"id": "e2", "projectId": "web", "activityId": "meet", "startTime": 1767229200000, "durationMs": 3600000,
     "billable": false},
    {"id": "e4", "projectId": "orphan", "startTime": 1767236400000, "durationMs": 3600000}],
  "activeTimer": {"projectId": "web", "activityId": "meet", "startedAt": 1767225000000, "note": "Call"}
})";

// Dereferences without a check, so it is only called with ids present in workspaceText.
const TimeEntry& entry(const WorkspaceStore& store, const std::string& id)
{
  return *store.findEntry(id);
}

TEST_F(EntryRows, TakeNamesRatesAndBillingFactsFromProjectCustomerAndActivity)
{
  load(workspaceText);
  const RecordLookup lookup(store->state());

  const EntryRow e1 = entryRow(lookup, i18n, entry(*store, "e1"));
  EXPECT_EQ(e1.entryId, "e1");
  EXPECT_EQ(e1.note, "Layout");
  EXPECT_TRUE(e1.invoiced);
  EXPECT_EQ(e1.invoiceId, "i1");
  EXPECT_EQ(e1.projectName, "Web");
  EXPECT_EQ(e1.customerId, "acme");
  EXPECT_EQ(e1.customerName, "ACME");
  EXPECT_EQ(e1.activityId, "design");
  EXPECT_EQ(e1.activityName, "Design");
  EXPECT_TRUE(e1.activityArchived);
  EXPECT_FALSE(e1.activityBillable);
  EXPECT_EQ(e1.activityHourlyRate, 100);
  EXPECT_EQ(e1.hourlyRate, 80);
  // The activity's own rate is reported but not used: 5,400,000 ms is 1.5 h, and 1.5 × 80 = 120.
  // The entry being invoiced does not zero it.
  EXPECT_DOUBLE_EQ(e1.estimatedNetValue, 120); // 1.5 h at the project's rate
  EXPECT_TRUE(e1.hasBillingSetup);
  EXPECT_FALSE(e1.live);

  // A global activity counts; a non-billable entry is worth nothing and has no billing setup.
  const EntryRow e2 = entryRow(lookup, i18n, entry(*store, "e2"));
  EXPECT_EQ(e2.activityName, "Meeting");
  EXPECT_EQ(e2.activityHourlyRate, std::nullopt);
  EXPECT_EQ(e2.estimatedNetValue, 0);
  EXPECT_FALSE(e2.hasBillingSetup);

  // Another project's activity, a customer that does not exist and a missing project fall back
  // (loading drops such entries; a row still never shows a wrong name).
  const TimeEntry otherProjectsActivity{.id = "e3", .projectId = "bare", .activityId = "design"};
  const TimeEntry missingProject{.id = "e5", .projectId = "missing", .activityId = "nothing"};
  struct Case {
    const TimeEntry& entry;
    const char* projectName;
    double rate;
  };
  // e4 keeps its project's rate of 50 although its customer is missing; a missing project gives
  // "Unknown project" and rate 0.
  for (const Case& c : {Case{otherProjectsActivity, "Bare", 0}, Case{entry(*store, "e4"), "Orphan", 50},
                        Case{missingProject, "Unknown project", 0}}) {
    SCOPED_TRACE(c.entry.id);
    const EntryRow row = entryRow(lookup, i18n, c.entry);
    EXPECT_EQ(row.projectName, c.projectName);
    EXPECT_EQ(row.customerId, std::nullopt);
    EXPECT_EQ(row.customerName, std::nullopt);
    EXPECT_EQ(row.activityId, std::nullopt);
    EXPECT_EQ(row.activityName, "No activity");
    EXPECT_FALSE(row.activityArchived);
    EXPECT_TRUE(row.activityBillable);
    EXPECT_EQ(row.hourlyRate, c.rate);
    EXPECT_FALSE(row.hasBillingSetup);
  }
}

TEST_F(EntryRows, TheLiveRowRunsFromTheTimersStartAndIsNeverInvoiced)
{
  load(workspaceText);
  const RecordLookup lookup(store->state());
  // Now is 1,800,000 ms after the timer started, so the row lasts half an hour, worth 0.5 h × 80 =
  // 40. It has no entry yet, so entryId is empty.
  const EntryRow live = liveRow(lookup, i18n, *store->state().activeTimer, 1'767'225'000'000 + 1'800'000);
  EXPECT_TRUE(live.live);
  EXPECT_EQ(live.entryId, "");
  EXPECT_EQ(live.startTime, 1'767'225'000'000);
  EXPECT_EQ(live.durationMs, 1'800'000);
  EXPECT_EQ(live.note, "Call");
  EXPECT_FALSE(live.invoiced);
  EXPECT_EQ(live.projectName, "Web");
  EXPECT_EQ(live.activityName, "Meeting");
  EXPECT_DOUBLE_EQ(live.estimatedNetValue, 40);

  // Optionals that are empty, such as invoiceId and the global activity's rate, come out as JSON
  // null.
  const Json json = toJson(live);
  EXPECT_EQ(json["live"], true);
  EXPECT_EQ(json["invoiceId"], nullptr);
  EXPECT_EQ(json["customerName"], "ACME");
  EXPECT_EQ(json["activityHourlyRate"], nullptr);
  EXPECT_EQ(json["durationMs"], 1'800'000);
}

} // namespace
} // namespace tallyhour
