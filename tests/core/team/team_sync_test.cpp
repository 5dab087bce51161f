/*
 * Tests how the store folds data from a team source into a workspace: the managed catalog of
 * customers, projects and activities, managed entries, external invoice locks, and clearing
 * invoice flags whose invoice is missing. Each test loads a small workspace, runs one sync or
 * clearing call, and checks its returned counts or refusal codes against the resulting records,
 * including the local data the call must leave alone.
 */
#include "store_fixture.hpp"

namespace tallyhour {
namespace {

using StoreTeam = testing::StoreFixture;

TEST_F(StoreTeam, CatalogSyncUpsertsArchivesAndMovesTheSelection)
{
  // Locally, managed p1, a1 and c1 carry values the catalog omits; gone is managed, selected and
  // absent from the catalog; mine is the user's own.
  load(R"({"activityScope": "project",
    "customers": [{"id": "c-old", "name": "Old", "managed": true}, {"id": "c-kept", "name": "Kept", "managed": true},
                  {"id": "c1", "name": "Before", "address": "Street 1", "managed": true}],
    "projects": [{"id": "p1", "name": "Before", "hourlyRate": 50, "color": "red", "managed": true},
                 {"id": "gone", "name": "Gone", "managed": true, "customerId": "c-kept"},
                 {"id": "mine", "name": "Mine"}],
    "selectedProjectId": "gone",
    "activities": [{"id": "a1", "projectId": "p1", "name": "Before", "billable": false, "hourlyRate": 10, "managed": true}]})");
  const Json catalog = Json::parse(R"({
    "customers": [{"id": "c1", "name": "ACME"}, {"id": "c2", "name": "New"}],
    "projects": [{"id": "p1", "name": "Web", "customerId": "c1"}, {"id": "p2", "name": "App", "customerId": "c9"},
                 {"id": "p3", "name": "Done", "status": "archived"}],
    "activities": [{"id": "a1", "projectId": "p1", "name": "Design"}, {"id": "a2", "projectId": "p9", "name": "Ops"}]})");
  // Added are c2, p2, p3 and a2; updated are c1, p1 and a1; archived is only gone, which the
  // catalog no longer lists.
  const auto counts = store->syncManagedMasterData(catalog, true);
  EXPECT_EQ(counts, (MasterDataSyncCounts{.added = 4, .updated = 3, .archived = 1}));
  const auto& state = store->state();
  // With a1 under p1 and a2 left without a project, the scope is expected to read mixed.
  EXPECT_EQ(state.activityScope, ActivityScope::mixed);

  const Customer* acme = nullptr;
  for (const auto& customer : state.customers) {
    if (customer.id == "c1")
      acme = &customer;
  }
  ASSERT_NE(acme, nullptr);
  EXPECT_EQ(acme->name, "ACME");
  // An address the catalog does not send survives the update.
  EXPECT_EQ(acme->address, "Street 1");
  std::vector<std::string> customerIds;
  for (const auto& customer : state.customers)
    customerIds.push_back(customer.id);
  // c-old disappears, but c-kept stays because the archived project gone still names it; c2
  // follows the existing customers.
  EXPECT_EQ(customerIds, (std::vector<std::string>{"c-kept", "c1", "c2"}))
      << "a project still refers to c-kept";

  const Project* web = store->findProject("p1");
  EXPECT_EQ(web->name, "Web");
  // With true as second argument the local rate and colour survive; the second run with false
  // resets the rate.
  EXPECT_EQ(web->hourlyRate, 50);
  EXPECT_EQ(web->color, "red");
  EXPECT_EQ(web->customerId, "c1");
  // References to a customer or project the workspace lacks, c9 and p9, end as nullopt.
  EXPECT_EQ(store->findProject("p2")->customerId, std::nullopt);
  EXPECT_TRUE(store->findProject("p3")->archived);
  EXPECT_TRUE(store->findProject("gone")->archived);
  EXPECT_FALSE(store->findProject("mine")->archived);
  // The selection leaves the archived project gone and lands on p1.
  EXPECT_EQ(state.selectedProjectId, "p1");

  const Activity* design = store->findActivity("a1");
  EXPECT_FALSE(design->billable) << "kept rates keep the billability";
  EXPECT_EQ(design->hourlyRate, std::nullopt);
  EXPECT_EQ(store->findActivity("a2")->projectId, std::nullopt);

  // A repeat with false counts all seven catalog records as updated, adds nothing and archives
  // nothing more.
  const auto again = store->syncManagedMasterData(catalog, false);
  EXPECT_EQ(again, (MasterDataSyncCounts{.added = 0, .updated = 7, .archived = 0}));
  EXPECT_EQ(store->findProject("p1")->hourlyRate, 0);
  EXPECT_TRUE(store->findActivity("a1")->billable);
}

TEST_F(StoreTeam, EntrySyncUpdatesRemovesAppendsAndReportsLockedOnes)
{
  // own belongs to the user; the managed entries cover the unchanged, changed and dropped cases
  // and two invoiced entries, one of which the sync no longer sends.
  load(R"({"projects": [{"id": "p", "name": "P"}],
    "entries": [
      {"id": "own", "projectId": "p", "startTime": 1, "durationMs": 1},
      {"id": "same", "projectId": "p", "startTime": 1, "durationMs": 1, "managed": true, "managedGroup": "g"},
      {"id": "changed", "projectId": "p", "startTime": 1, "durationMs": 1, "managed": true},
      {"id": "dropped", "projectId": "p", "startTime": 1, "durationMs": 1, "managed": true},
      {"id": "locked", "projectId": "p", "startTime": 1, "durationMs": 1, "managed": true, "invoiced": true},
      {"id": "locked-gone", "projectId": "p", "startTime": 1, "durationMs": 1, "managed": true, "invoiced": true}
    ]})");
  // Advancing the clock separates timestamps set by the sync from those set at load.
  clock.advance(5000);
  const auto counts = store->syncManagedEntries(Json::parse(R"([
    {"id": "own", "projectId": "p", "startTime": 9, "durationMs": 9},
    {"id": "same", "projectId": "p", "startTime": 1, "durationMs": 1, "group": "g"},
    {"id": "changed", "projectId": "p", "startTime": 1, "durationMs": 120000, "note": "n"},
    {"id": "locked", "projectId": "p", "startTime": 2, "durationMs": 1},
    {"id": "new", "projectId": "p", "startTime": 5, "durationMs": -1, "billable": false, "group": 7},
    {"id": "bad-project", "projectId": "x", "startTime": 5, "durationMs": 1},
    {"id": "", "projectId": "p", "startTime": 5, "durationMs": 1},
    {"id": "bad-time", "projectId": "p", "startTime": "5", "durationMs": 1}
  ])"));
  // new is the only addition, changed the only update and dropped the only removal; locked and
  // locked-gone are kept and reported as locked. Items with an unknown project, an empty id or a
  // string start are skipped without being counted.
  EXPECT_EQ(counts, (EntrySyncCounts{.added = 1, .updated = 1, .removed = 1, .locked = 2}));
  std::vector<std::string> ids;
  for (const auto& entry : store->state().entries)
    ids.push_back(entry.id);
  // Kept entries hold their places and the new one is appended.
  EXPECT_EQ(ids, (std::vector<std::string>{"own", "same", "changed", "locked", "locked-gone", "new"}));
  const auto& entries = store->state().entries;
  EXPECT_EQ(entries[0].startTime, 1) << "entries of the user's own are untouched";
  // same already matches its group g, so it is left untouched.
  EXPECT_EQ(entries[1].updatedAt, std::nullopt);
  EXPECT_EQ(entries[2].durationMs, 120000);
  EXPECT_EQ(entries[2].updatedAt, clock.now());
  EXPECT_EQ(entries[3].startTime, 1);
  // A negative duration becomes 0, and a non-string group becomes an empty managedGroup.
  EXPECT_EQ(entries[5].durationMs, 0);
  EXPECT_FALSE(entries[5].billable);
  EXPECT_TRUE(entries[5].managed);
  EXPECT_EQ(entries[5].managedGroup, "");
  EXPECT_EQ(entries[5].createdAt, clock.now());
}

TEST_F(StoreTeam, ExternalLocksComeAndGoWithoutTouchingLocalInvoices)
{
  load(R"({"projects": [{"id": "p", "name": "P"}], "invoices": [{"id": "i1", "number": "1"}],
    "entries": [
      {"id": "free", "projectId": "p", "startTime": 1, "durationMs": 1},
      {"id": "ext", "projectId": "p", "startTime": 1, "durationMs": 1, "invoiced": true, "externalLock": true},
      {"id": "local", "projectId": "p", "startTime": 1, "durationMs": 1, "invoiced": true, "invoiceId": "i1"}]})");
  // free gets locked, ext is unlocked because it is not listed, and local, invoiced under i1, is
  // left alone.
  EXPECT_EQ(store->syncExternalLocks({"free", "local"}), (LockSyncCounts{.locked = 1, .unlocked = 1}));
  const auto& entries = store->state().entries;
  EXPECT_TRUE(entries[0].invoiced && entries[0].externalLock);
  EXPECT_EQ(entries[0].invoiceId, std::nullopt);
  EXPECT_FALSE(entries[1].invoiced || entries[1].externalLock);
  EXPECT_EQ(entries[2].invoiceId, "i1");
  EXPECT_FALSE(entries[2].externalLock);
  // A repeat with the same ids changes nothing and publishes no change.
  const auto before = changes.size();
  EXPECT_EQ(store->syncExternalLocks({"free", "local"}), LockSyncCounts{});
  EXPECT_EQ(changes.size(), before);
}

TEST_F(StoreTeam, OrphanInvoiceFlagsAreClearedOnlyForMissingInvoices)
{
  load(R"({"projects": [{"id": "p", "name": "P"}], "invoices": [{"id": "i1", "number": "1"}],
    "entries": [
      {"id": "orphan", "projectId": "p", "startTime": 1, "durationMs": 1, "invoiced": true, "invoiceId": "deleted"},
      {"id": "covered", "projectId": "p", "startTime": 1, "durationMs": 1, "invoiced": true, "invoiceId": "i1"},
      {"id": "ext", "projectId": "p", "startTime": 1, "durationMs": 1, "invoiced": true, "externalLock": true}]})");
  // covered's invoice exists and ext is locked externally, so both are refused as locked; an
  // unknown id is refused as not found.
  EXPECT_EQ(expectRefused([&] { return store->clearOrphanInvoiceFlag("covered"); }).code,
            "entryInvoicedLocked");
  EXPECT_EQ(expectRefused([&] { return store->clearOrphanInvoiceFlag("ext"); }).code, "entryInvoicedLocked");
  EXPECT_EQ(expectRefused([&] { return store->clearOrphanInvoiceFlag("none"); }).code, "entryNotFound");
  // orphan's invoice id is not in the invoices list, so its flag and invoice id are cleared and
  // updatedAt is set.
  ASSERT_TRUE(store->clearOrphanInvoiceFlag("orphan"));
  const auto& orphan = store->state().entries[0];
  EXPECT_FALSE(orphan.invoiced);
  EXPECT_EQ(orphan.invoiceId, std::nullopt);
  EXPECT_EQ(orphan.updatedAt, clock.now());
}

} // namespace
} // namespace tallyhour
