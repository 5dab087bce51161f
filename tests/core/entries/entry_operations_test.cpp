/*
 * Exercises the store's entry operations against one JSON workspace that has two projects, their
 * activities and an invoiced entry. The operations covered are add, bulk add, update, delete,
 * batch update and delete, reshape and fit. Each test loads the workspace through loadWorkspace,
 * which also installs a hook listener that records every plugin hook name and payload in order.
 * Each test then compares the returned entries with the stored ones, the recorded hooks, and how
 * far the fixture's changes list grew. Refusals are checked by error code through expectRefused,
 * and a team manager workspace checks that entry and timer operations are refused for a missing
 * capability.
 */
#include "core/entries/entry_notices.hpp"
#include "core/store/store.hpp"

#include "store_fixture.hpp"
#include "time_units.hpp"

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tallyhour {
namespace {

using testing::hour;
constexpr Time monday9 = 1'768'204'800'000; // 2026-01-12T08:00:00Z, 09:00 in Berlin

// Two projects with own activities (one archived, one not billable) and an invoiced entry.
constexpr const char* workspace = R"({"activityScope": "project", "selectedProjectId": "p1",
  "projects": [{"id": "p1", "name": "Web"}, {"id": "p2", "name": "App"}],
  "activities": [{"id": "a1", "projectId": "p1", "name": "Design", "billable": false},
                 {"id": "a2", "projectId": "p1", "name": "Old", "archived": true},
                 {"id": "b1", "projectId": "p2", "name": "Build"},
                 {"id": "b2", "projectId": "p2", "name": "Legacy", "archived": true}],
  "entries": [{"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1768204800000,
               "durationMs": 3600000, "note": "Mockups", "billable": false},
              {"id": "e2", "projectId": "p1", "startTime": 1768215600000, "durationMs": 1800000},
              {"id": "inv", "projectId": "p1", "startTime": 1768222800000, "durationMs": 3600000,
               "invoiced": true, "invoiceId": "i1"}]})";

class EntryOperations : public testing::StoreFixture {
protected:
  // Loads the shared workspace as the given type, then points the store's hook listener at hooks.
  // Because the listener is set after loading, only hooks from calls made after this return are
  // recorded.
  WorkspaceStore& loadWorkspace(WorkspaceType type = WorkspaceType::self_managed)
  {
    load(workspace, type);
    store->setHookListener(
        [this](std::string_view name, const Json& payload) { hooks.emplace_back(name, payload); });
    return *store;
  }

  // Name and payload of each hook in call order. loadWorkspace never clears it, so a test that
  // reloads in a loop keeps appending, and a test must clear it itself to count afresh.
  std::vector<std::pair<std::string, Json>> hooks;
};

// Adding with activity a1 takes that activity's non-billable default and trims the note. It stamps
// createdAt from the fixture clock and emits exactly one entry:created hook that carries the new
// entry.
TEST_F(EntryOperations, AddingTakesTheDefaultsOfProjectAndActivityAndTellsThePlugins)
{
  loadWorkspace();
  // The clock stands ten hours after monday9 while the entry starts at five hours, so createdAt
  // cannot be mistaken for startTime.
  clock.set(monday9 + 10 * hour);
  const auto added = store->addEntry({.projectId = "p1",
                                      .activityId = "a1",
                                      .startTime = monday9 + 5 * hour,
                                      .durationMs = 2 * hour,
                                      .note = "  Review  "});
  ASSERT_TRUE(added.has_value()) << added.error().message;
  EXPECT_EQ(added->projectId, "p1");
  EXPECT_EQ(added->activityId, "a1");
  EXPECT_EQ(added->note, "Review");
  EXPECT_FALSE(added->billable) << "the activity is not billable";
  EXPECT_EQ(added->createdAt, monday9 + 10 * hour);
  // A new entry has no updatedAt; only edits set it.
  EXPECT_EQ(added->updatedAt, std::nullopt);
  EXPECT_FALSE(added->invoiced);
  ASSERT_NE(store->findEntry(added->id), nullptr);
  EXPECT_EQ(*store->findEntry(added->id), *added);
  ASSERT_EQ(hooks.size(), 1U);
  EXPECT_EQ(hooks[0].first, "entry:created");
  EXPECT_EQ(hooks[0].second["entry"]["id"], added->id);

  // With no activity there is no activity default, so the explicit billable false is what decides
  // billability here.
  const auto given =
      store->addEntry({.projectId = "p2", .startTime = monday9, .durationMs = hour, .billable = false});
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->activityId, std::nullopt);
  EXPECT_FALSE(given->billable) << "a given billability wins over the default";
}

// Of four new entries, the second names an unknown project and the fourth has a negative duration.
// Two are added in input order and two are refused. firstRefusal keeps the code of the earlier
// refusal, projectNotFound, not invalidDuration.
TEST_F(EntryOperations, AddingManyLeavesOutTheRefusedAndMakesOneChange)
{
  loadWorkspace();
  const auto before = changes.size();
  const auto added =
      store->addEntries({{.projectId = "p2", .startTime = monday9, .durationMs = hour, .note = " A "},
                         {.projectId = "gone", .startTime = monday9, .durationMs = hour},
                         {.projectId = "p1", .activityId = "a1", .startTime = monday9, .durationMs = hour},
                         {.projectId = "p1", .startTime = monday9, .durationMs = -1}});
  ASSERT_TRUE(added.has_value());
  ASSERT_EQ(added->added.size(), 2U);
  EXPECT_EQ(added->added[0].note, "A");
  EXPECT_EQ(added->added[1].activityId, "a1");
  EXPECT_FALSE(added->added[1].billable) << "each entry takes its own defaults";
  EXPECT_EQ(added->refused, 2U);
  ASSERT_TRUE(added->firstRefusal.has_value());
  EXPECT_EQ(added->firstRefusal->code, "projectNotFound");
  // The whole batch must be published as a single change, however many entries it adds.
  EXPECT_EQ(changes.size(), before + 1);
  // Three loaded entries plus the two added make five.
  EXPECT_EQ(store->state().entries.size(), 5U);
  EXPECT_EQ(*store->findEntry(added->added[1].id), added->added[1]);
  // One entry:created hook per added entry, in input order, so hooks[1] belongs to the a1 entry.
  ASSERT_EQ(hooks.size(), 2U);
  EXPECT_EQ(hooks[1].second["entry"]["id"], added->added[1].id);

  // A batch in which every entry is refused still succeeds as a Result. The refusal shows only in
  // the refused count, and no change is published.
  const auto none = store->addEntries({{.projectId = "gone", .durationMs = hour}});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->added.empty());
  EXPECT_EQ(none->refused, 1U);
  EXPECT_EQ(changes.size(), before + 1) << "nothing added, nothing published";
}

// Table of operations that must each fail with the listed code and a non-empty message. None of
// them may emit a hook.
TEST_F(EntryOperations, RefusalsChangeNothing)
{
  loadWorkspace();
  struct Case {
    const char* name;
    std::function<Result<void>()> run;
    const char* code;
  };
  // Drops the success value so that operations with different result types fit one std::function
  // returning Result<void>, while the error is passed through unchanged.
  const auto done = [](const auto& result) {
    return result ? Result<void>{} : std::unexpected(result.error());
  };
  const auto add = [&](NewEntry entry) { return done(store->addEntry(entry)); };
  const auto update = [&](std::string_view id, const Json& changes) {
    return done(store->updateEntry(id, changes));
  };
  const Case cases[] = {
      {"add to an unknown project", [&] { return add({.projectId = "gone", .durationMs = hour}); },
       "projectNotFound"},
      {"add with an unknown activity",
       [&] { return add({.projectId = "p1", .activityId = "x", .durationMs = hour}); }, "activityNotFound"},
      {"add with another project's activity",
       [&] { return add({.projectId = "p1", .activityId = "b1", .durationMs = hour}); },
       "activityProjectMismatch"},
      {"add with an archived activity",
       [&] { return add({.projectId = "p1", .activityId = "a2", .durationMs = hour}); }, "activityArchived"},
      {"add a negative duration", [&] { return add({.projectId = "p1", .durationMs = -1}); },
       "invalidDuration"},
      {"update an unknown entry",
       [&] {
         return update("gone", Json{{"note", "x"}});
       },
       "entryNotFound"},
      {"update an invoiced entry",
       [&] {
         return update("inv", Json{{"note", "x"}});
       },
       "entryInvoicedLocked"},
      {"move to an unknown project",
       [&] {
         return update("e1", Json{{"projectId", "gone"}});
       },
       "projectNotFound"},
      {"an activity of the old project",
       [&] {
         // e1 belongs to p1 with activity a1. Moving it to p2 while naming a1 is refused because
         // a1 belongs to p1.
         return update("e1", Json{{"projectId", "p2"}, {"activityId", "a1"}});
       },
       "activityProjectMismatch"},
      {"a start that is no number",
       [&] {
         return update("e1", Json{{"startTime", "noon"}});
       },
       "invalidDateTime"},
      {"a negative duration",
       [&] {
         return update("e1", Json{{"durationMs", -5}});
       },
       "invalidDuration"},
      {"delete an invoiced entry", [&] { return store->deleteEntry("inv"); }, "entryInvoicedLocked"},
      {"batch to an unknown project",
       [&] {
         return done(store->batchUpdateEntries({"e1"}, Json{{"projectId", "gone"}}));
       },
       "projectNotFound"},
      {"batch with an activity the project lacks",
       [&] {
         // e1 and e2 are both in p1 and b1 belongs to p2, so the test expects the batch to be
         // refused rather than to skip these entries.
         return done(store->batchUpdateEntries({"e1", "e2"}, Json{{"activityId", "b1"}}));
       },
       "activityProjectMismatch"},
      {"fit an unknown entry", [&] { return done(store->fitEntry("gone", std::nullopt)); }, "entryNotFound"},
  };
  for (const auto& c : cases) {
    const Error refused = expectRefused(c.run);
    EXPECT_EQ(refused.code, c.code) << c.name;
    EXPECT_FALSE(refused.message.empty()) << c.name;
  }
  // Checked after all cases: no refused operation may have told the plugins anything.
  EXPECT_TRUE(hooks.empty());
}

// e1 is one hour in p1 with activity a1. Moving it to p2 with no activity given drops a1, keeps
// note and billability, and stamps updatedAt.
TEST_F(EntryOperations, AnEditedEntryThatChangesProjectWithoutAnActivityLosesItsActivity)
{
  loadWorkspace();
  clock.set(monday9 + 20 * hour);
  const auto moved = store->updateEntry("e1", Json{{"projectId", "p2"}});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(moved->projectId, "p2");
  EXPECT_EQ(moved->activityId, std::nullopt);
  EXPECT_EQ(moved->note, "Mockups");
  EXPECT_FALSE(moved->billable) << "billability stays unless given";
  EXPECT_EQ(moved->updatedAt, monday9 + 20 * hour);
  // p2 had no entries in the loaded workspace, so its total is exactly e1's one hour.
  EXPECT_EQ(store->getProjectTotal("p2"), hour);
  ASSERT_EQ(hooks.size(), 1U);
  EXPECT_EQ(hooks[0].first, "entry:updated");
  EXPECT_EQ(hooks[0].second["entry"]["projectId"], "p2");
}

// Each case edits e1 from a freshly loaded workspace, so the edits do not build on each other.
// Archived activities are refused when adding but accepted here.
TEST_F(EntryOperations, AnEditKeepsWhatIsNotGivenAndAcceptsArchivedActivities)
{
  loadWorkspace();
  struct Case {
    const char* name;
    Json changes;
    std::function<void(const TimeEntry&)> check;
  };
  const Case cases[] = {
      {"the same project keeps the activity", Json{{"note", " New "}},
       [](const TimeEntry& e) {
         // e1 starts with activity a1. A note-only change keeps the activity and trims the note.
         EXPECT_EQ(e.activityId, "a1");
         EXPECT_EQ(e.note, "New");
       }},
      {"an archived activity of the target project", Json{{"projectId", "p2"}, {"activityId", "b2"}},
       [](const TimeEntry& e) { EXPECT_EQ(e.activityId, "b2"); }},
      {"an empty activity clears it", Json{{"activityId", ""}},
       [](const TimeEntry& e) { EXPECT_EQ(e.activityId, std::nullopt); }},
      {"billable given as text", Json{{"billable", "yes"}},
       [](const TimeEntry& e) { EXPECT_TRUE(e.billable); }},
      {"billable given as 0", Json{{"billable", 0}}, [](const TimeEntry& e) { EXPECT_FALSE(e.billable); }},
      {"times", Json{{"startTime", monday9 + hour}, {"durationMs", 2 * hour}},
       [](const TimeEntry& e) {
         EXPECT_EQ(e.startTime, monday9 + hour);
         EXPECT_EQ(e.durationMs, 2 * hour);
       }},
  };
  for (const auto& c : cases) {
    // The reload resets e1 before each case; hooks keep accumulating but are not checked here.
    loadWorkspace();
    const auto updated = store->updateEntry("e1", c.changes);
    ASSERT_TRUE(updated.has_value()) << c.name << ": " << updated.error().message;
    c.check(*updated);
    // The stored entry must equal the one the update returned.
    EXPECT_EQ(*store->findEntry("e1"), *updated) << c.name;
  }
}

// The entry:deleted hook carries both the id and the deleted entry's data, so the note can still
// be read after removal.
TEST_F(EntryOperations, DeletingRemovesTheEntryAndAnUnknownIdDoesNothing)
{
  loadWorkspace();
  ASSERT_TRUE(store->deleteEntry("e1").has_value());
  EXPECT_EQ(store->findEntry("e1"), nullptr);
  ASSERT_EQ(hooks.size(), 1U);
  EXPECT_EQ(hooks[0].first, "entry:deleted");
  EXPECT_EQ(hooks[0].second["entryId"], "e1");
  EXPECT_EQ(hooks[0].second["entry"]["note"], "Mockups");

  const auto published = changes.size();
  // Deleting an id that is already gone succeeds but publishes no change and emits no hook.
  EXPECT_TRUE(store->deleteEntry("e1").has_value());
  EXPECT_EQ(changes.size(), published);
  EXPECT_EQ(hooks.size(), 1U);
}

TEST_F(EntryOperations, BatchesCountDuplicatesOnceAndSkipMissingAndInvoicedEntries)
{
  loadWorkspace();
  clock.set(monday9 + 30 * hour);
  // e1 appears twice, gone is unknown and inv is invoiced. The test expects two entries changed
  // and two skipped, with the repeated e1 changed only once.
  const std::vector<std::string> ids = {"e1", "e2", "e1", "gone", "inv"};
  // note is not applied by a batch: e1 keeps "Mockups". The project move to p2 clears the
  // activity, as a single edit does.
  const auto updated = store->batchUpdateEntries(ids, Json{{"projectId", "p2"}, {"note", "ignored"}});
  ASSERT_TRUE(updated.has_value()) << updated.error().message;
  ASSERT_EQ(updated->changed.size(), 2U);
  EXPECT_EQ(updated->skipped, 2);
  for (const auto& entry : updated->changed) {
    EXPECT_EQ(entry.projectId, "p2");
    EXPECT_EQ(entry.activityId, std::nullopt);
    EXPECT_EQ(entry.updatedAt, monday9 + 30 * hour);
    EXPECT_EQ(*store->findEntry(entry.id), entry);
  }
  EXPECT_EQ(store->findEntry("e1")->note, "Mockups");
  EXPECT_EQ(batchUpdateNotice(i18n, *updated), "2 entries updated. 2 invoiced entries skipped.");
  EXPECT_EQ(hooks.size(), 2U);

  const auto published = changes.size();
  // A change that holds only keys a batch ignores changes nothing, skips nothing and publishes
  // nothing.
  const auto empty = store->batchUpdateEntries(ids, Json{{"note", "only ignored keys"}});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->changed.empty());
  EXPECT_EQ(empty->skipped, 0);
  EXPECT_EQ(changes.size(), published);

  // e1 is now in p2, so p2's activity b1 is accepted, and billable is applied by a batch.
  const auto billable = store->batchUpdateEntries({"e1"}, Json{{"billable", true}, {"activityId", "b1"}});
  ASSERT_TRUE(billable.has_value());
  EXPECT_TRUE(store->findEntry("e1")->billable);
  EXPECT_EQ(store->findEntry("e1")->activityId, "b1");
  EXPECT_EQ(batchUpdateNotice(i18n, *billable), "1 entries updated.");

  // Cleared so that only the delete hooks are counted below.
  hooks.clear();
  // The same ids again: e1 and e2 are deleted, inv stays, and one entry remains.
  const auto deleted = store->batchDeleteEntries(ids);
  ASSERT_TRUE(deleted.has_value());
  ASSERT_EQ(deleted->changed.size(), 2U);
  EXPECT_EQ(deleted->skipped, 2);
  EXPECT_EQ(store->findEntry("e1"), nullptr);
  EXPECT_EQ(store->findEntry("e2"), nullptr);
  EXPECT_NE(store->findEntry("inv"), nullptr);
  EXPECT_EQ(store->state().entries.size(), 1U);
  EXPECT_EQ(batchDeleteNotice(i18n, *deleted), "2 entries deleted. 2 invoiced entries skipped.");
  EXPECT_EQ(hooks.size(), 2U);
  for (const auto& [name, payload] : hooks)
    EXPECT_EQ(name, "entry:deleted");
}

// Each refusal is checked first. The later cases and the final success rely on a refused reshape
// leaving the loaded state untouched. The third case reshapes e1 while also removing it, which is
// refused as entryNotFound.
TEST_F(EntryOperations, ReshapingChangesTimesAndRemovesInOneChangeOrNothing)
{
  loadWorkspace();
  for (const auto& [reshaped, removed, code] :
       std::vector<std::tuple<std::vector<EntryReshape>, std::vector<std::string>, std::string>>{
           {{{.id = "e1", .startTime = monday9, .durationMs = hour}}, {"inv"}, "entryInvoicedLocked"},
           {{{.id = "e1", .startTime = monday9, .durationMs = -1}}, {}, "invalidDuration"},
           {{{.id = "e1", .startTime = monday9, .durationMs = hour}}, {"e1"}, "entryNotFound"},
           {{}, {"gone"}, "entryNotFound"}}) {
    EXPECT_EQ(expectRefused([&] { return store->reshapeEntries(reshaped, removed); }).code, code);
  }
  const auto changesBefore = changes.size();
  // e1 grows to three hours and its note is trimmed only at the ends, so the inner newline stays.
  // e2 is removed, and all of it is published as one change.
  const auto done = store->reshapeEntries(
      {{.id = "e1", .startTime = monday9, .durationMs = 3 * hour, .note = " a\nb "}}, {"e2"});
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(changes.size(), changesBefore + 1);
  EXPECT_EQ(store->findEntry("e1")->durationMs, 3 * hour);
  EXPECT_EQ(store->findEntry("e1")->note, "a\nb");
  EXPECT_EQ(store->findEntry("e2"), nullptr);
}

// In a team manager workspace, every entry operation and the timer operations are refused with
// capabilityMissing, before any other check such as the existence of e1.
TEST_F(EntryOperations, WorkspacesWithoutTimeTrackingRefuseEntriesAndTimers)
{
  loadWorkspace(WorkspaceType::team_manager);
  const auto done = [](const auto& result) {
    return result ? Result<void>{} : std::unexpected(result.error());
  };
  const std::function<Result<void>()> operations[] = {
      [&] { return done(store->addEntry({.projectId = "p1", .durationMs = hour})); },
      [&] {
        return done(store->updateEntry("e1", Json{{"note", "x"}}));
      },
      [&] { return store->deleteEntry("e1"); },
      [&] {
        return done(store->batchUpdateEntries({"e1"}, Json{{"billable", true}}));
      },
      [&] { return done(store->batchDeleteEntries({"e1"})); },
      [&] { return done(store->fitEntry("e1", std::nullopt)); },
      [&] { return done(store->startTimer({})); },
      [&] { return done(store->restartEntry("e1")); },
  };
  for (const auto& operation : operations)
    EXPECT_EQ(expectRefused(operation).code, "capabilityMissing");
}

} // namespace
} // namespace tallyhour
