/*
 * Checks that the store's incrementally kept entry index never drifts from the entry list.
 * recompute derives per-project totals, invoiced counts, activity uses and per-(project, activity)
 * groups by a plain walk. expectIndexMatchesList compares those figures with what the store's
 * index answers, and also checks a freshly built index, id lookups, start order and interval
 * queries. differingIds and expectChangeCoversTheDifference check that the StateChange published
 * for a step names every key, and every listed record id, the step altered. The randomised test
 * runs twelve seeded workspaces through forty random operations each and checks both after every
 * step; two fixed tests cover project deletion and a monthly budget window.
 */
#include "store_fixture.hpp"

#include "core/model/serialise.hpp"

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace tallyhour {
namespace {

using StoreIndexes = testing::StoreFixture;

// What the index must say, worked out from the list alone.
struct Recomputed {
  // Summed durationMs per project id.
  std::map<std::string, Time> totals;
  // Number of invoiced entries per project; a project whose entries are all uninvoiced still has a
  // key holding zero, which the lookup through at() relies on.
  std::map<std::string, std::size_t> invoiced;
  // Entries per activity id, counting only entries that name an activity.
  std::map<std::string, std::size_t> activityUses;
  // By project and activity ("" for none): the total, the invoiced part and the open entries.
  struct Group {
    Time totalMs = 0;
    Time invoicedMs = 0;
    Time openBillableMs = 0;
    std::size_t open = 0;
  };
  // Keyed by (project id, activity id); the activity "*" stands for the whole project, "" for the
  // project's entries without an activity.
  std::map<std::pair<std::string, std::string>, Group> groups;
};

// One walk over the list; every entry lands in two groups, its project's "*" group and the group
// of its own activity.
Recomputed recompute(const EntryList& entries)
{
  Recomputed result;
  for (const auto& entry : entries) {
    result.totals[entry.projectId] += entry.durationMs;
    // Adding zero for uninvoiced entries still creates the key, so every project with entries gets
    // an invoiced count.
    result.invoiced[entry.projectId] += entry.invoiced ? 1 : 0;
    if (entry.activityId)
      ++result.activityUses[*entry.activityId];
    // For an entry of p1 with activity a2 the loop visits (p1, "*") and (p1, "a2"); with no
    // activity it visits (p1, "*") and (p1, "").
    for (const std::string& activity : {std::string("*"), entry.activityId.value_or("")}) {
      auto& group = result.groups[{entry.projectId, activity}];
      group.totalMs += entry.durationMs;
      group.invoicedMs += entry.invoiced ? entry.durationMs : 0;
      // Open billable time counts only entries that are billable and not yet invoiced, while open
      // counts every uninvoiced entry, billable or not.
      group.openBillableMs += !entry.invoiced && entry.billable ? entry.durationMs : 0;
      group.open += entry.invoiced ? 0 : 1;
    }
  }
  return result;
}

void expectIndexMatchesList(const WorkspaceStore& store)
{
  const auto& entries = store.state().entries;
  // Full equality with a fresh build comes first, so drift in any part the finer checks below do
  // not reach still fails.
  EXPECT_EQ(store.entryIndex(), EntryIndex(entries)) << "the index drifted from a fresh build";
  const Recomputed expected = recompute(entries);
  for (const auto& [projectId, total] : expected.totals) {
    EXPECT_EQ(store.getProjectTotal(projectId), total) << projectId;
    EXPECT_EQ(store.hasInvoicedEntries(projectId), expected.invoiced.at(projectId) > 0) << projectId;
  }
  // Projects without entries never appear in the recomputed totals, so their zero total is checked
  // separately.
  for (const auto& project : store.state().projects) {
    if (!expected.totals.contains(project.id)) {
      EXPECT_EQ(store.getProjectTotal(project.id), 0) << project.id;
    }
  }
  for (const auto& [activityId, uses] : expected.activityUses)
    EXPECT_EQ(store.entryIndex().activityUses(activityId), uses) << activityId;
  for (const auto& [key, group] : expected.groups) {
    const auto& [projectId, activityId] = key;
    const ProjectEntries* project = store.entryIndex().project(projectId);
    ASSERT_NE(project, nullptr) << projectId;
    // For "*" the project's own record serves as the group; otherwise the activity's subgroup
    // under that project, which must exist once any entry used it.
    const EntryGroup* indexed = activityId == "*" ? project : project->activity(activityId);
    ASSERT_NE(indexed, nullptr) << projectId << " " << activityId;
    EXPECT_EQ(indexed->totalMs, group.totalMs) << projectId << " " << activityId;
    EXPECT_EQ(indexed->invoicedMs, group.invoicedMs) << projectId << " " << activityId;
    EXPECT_EQ(indexed->openBillableMs, group.openBillableMs) << projectId << " " << activityId;
    // openByStart must hold exactly the uninvoiced entries of the group.
    EXPECT_EQ(indexed->openByStart.size(), group.open) << projectId << " " << activityId;
  }
  // Every entry is found by its id (the first of equal ids), and the start order holds.
  for (std::size_t position = 0; position < entries.size(); ++position) {
    // With duplicate ids the position found may lie before the probed one, but it must carry the
    // same id.
    const auto found = store.entryIndex().position(entries, entries[position].id);
    ASSERT_TRUE(found.has_value());
    EXPECT_LE(*found, position);
    EXPECT_EQ(entries[*found].id, entries[position].id);
  }
  // Every (start, position) pair must agree with the list, starts must never decrease, and the
  // pair count must equal the entry count.
  Time previous = std::numeric_limits<Time>::min();
  for (const auto& [start, position] : store.entryIndex().byStart()) {
    EXPECT_EQ(entries[position].startTime, start);
    EXPECT_LE(previous, start);
    previous = start;
  }
  EXPECT_EQ(store.entryIndex().byStart().size(), entries.size());
  // The entries overlapping an interval, against a walk of the whole list: intervals that touch
  // entries, cover several, lie inside one, and have no length; and, after each hour the entries
  // start on, a moment in the last seconds of the longest ones, found only when the longest
  // duration is not underestimated.
  std::vector<std::pair<Time, Time>> intervals{
      {1'700'000'000'000, 3'600'000},  {1'700'003'600'000, 1},       {1'700'010'800'000, 0},
      {1'700'020'000'000, 40'000'000}, {1'700'001'800'000, 900'000}, {1'600'000'000'000, 1'000}};
  // Each moment is 2 h 0.5 s after one of the 50 start hours; generated durations are 1 to 8
  // quarter hours plus 1 to 60 s, so from that hour only eight-quarter entries, ending 7'201'000
  // to 7'259'999 ms after their start, still cover it.
  for (Time hour = 0; hour < 50; ++hour)
    intervals.emplace_back(1'700'000'000'000 + hour * 3'600'000 + 7'200'000 + 500, 1);
  for (const auto& [from, length] : intervals) {
    std::vector<std::pair<Time, std::size_t>> expected;
    for (std::size_t position = 0; position < entries.size(); ++position) {
      const TimeEntry& entry = entries[position];
      // Half-open overlap of [start, start + duration) with [from, from + length); a zero-length
      // interval at t therefore finds only entries that began before t and end after it, never one
      // starting exactly at t.
      if (entry.startTime < from + length && from < entry.startTime + entry.durationMs)
        expected.emplace_back(entry.startTime, position);
    }
    // Sorting the (start, position) pairs gives the order overlapping must return: by start, then
    // by list position among equal starts.
    std::sort(expected.begin(), expected.end());
    std::vector<std::size_t> wanted;
    for (const auto& [start, position] : expected)
      wanted.push_back(position);
    EXPECT_EQ(store.entryIndex().overlapping(from, from + length), wanted) << from << " + " << length;
  }
}

// The ids under which `before` and `after` hold different records (added, removed or changed).
template <class List> std::set<std::string> differingIds(const List& before, const List& after)
{
  using Record = typename List::value_type;
  // Records are grouped by id because ids may repeat within a list.
  std::map<std::string, std::vector<const Record*>> was, is;
  for (const auto& record : before)
    was[record.id].push_back(&record);
  for (const auto& record : after)
    is[record.id].push_back(&record);
  const auto contains = [](const std::vector<const Record*>& records, const Record& wanted) {
    return std::any_of(records.begin(), records.end(),
                       [&](const Record* record) { return *record == wanted; });
  };
  std::set<std::string> ids;
  for (const auto& [id, records] : was) {
    const auto now = is.find(id);
    // An id differs when it vanished, when its record count changed, or when an earlier record has
    // no equal among the later ones under that id.
    if (now == is.end() || now->second.size() != records.size() ||
        !std::all_of(records.begin(), records.end(),
                     [&](const Record* r) { return contains(now->second, *r); }))
      ids.insert(id);
  }
  // Ids present only afterwards are additions.
  for (const auto& [id, records] : is) {
    if (!was.contains(id))
      ids.insert(id);
  }
  return ids;
}

// What an operation published must name everything it changed: each differing key, and where the
// change lists ids for a key, each record that differs under it.
void expectChangeCoversTheDifference(const WorkspaceState& before, const WorkspaceState& after,
                                     const StateChange& change)
{
  // An unchanged list needs no announcement; a changed one needs its key, and when the change
  // carries an id list for that key every differing id must be in it, while a key announced
  // without ids covers the whole list.
  const auto checkList = [&](const auto& was, const auto& is, StateKey key) {
    if (was == is)
      return;
    EXPECT_TRUE(change.has(key)) << stateKeyName(key) << " changed unannounced";
    const auto ids = change.ids(key);
    if (!ids)
      return;
    for (const auto& id : differingIds(was, is)) {
      EXPECT_NE(std::find(ids->begin(), ids->end(), id), ids->end())
          << stateKeyName(key) << " record " << id << " changed but is not listed";
    }
  };
  checkList(before.projects, after.projects, StateKey::projects);
  checkList(before.activities, after.activities, StateKey::activities);
  checkList(before.customers, after.customers, StateKey::customers);
  checkList(before.entries, after.entries, StateKey::entries);
  // Single values need their key announced only when they differ.
  const auto checkValue = [&](const auto& was, const auto& is, StateKey key) {
    EXPECT_TRUE(was == is || change.has(key)) << stateKeyName(key) << " changed unannounced";
  };
  checkValue(before.selectedProjectId, after.selectedProjectId, StateKey::selectedProjectId);
  checkValue(before.activityScope, after.activityScope, StateKey::activityScope);
  checkValue(before.activeTimer, after.activeTimer, StateKey::activeTimer);
  checkValue(before.company, after.company, StateKey::company);
  checkValue(before.settings, after.settings, StateKey::settings);
  checkValue(before.plugins, after.plugins, StateKey::plugins);
}

// A workspace of a few projects whose entries share ids, times and activities, so that moved
// positions, equal keys and duplicate ids all occur.
std::string workspaceWithEntries(std::mt19937& random, int entryCount)
{
  Json projects = Json::array();
  for (int p = 0; p < 5; ++p)
    projects.push_back(Json{{"id", "p" + std::to_string(p)}, {"name", "Project " + std::to_string(p)}});
  Json activities = Json::array();
  for (int a = 0; a < 3; ++a)
    activities.push_back(Json{{"id", "a" + std::to_string(a)}, {"name", "Activity " + std::to_string(a)}});
  // Starts fall on one of 50 whole hours after a fixed base, so many entries share a start time.
  Json entries = Json::array();
  for (int e = 0; e < entryCount; ++e) {
    // Ids are drawn from 0 to entryCount * 9 / 10; with 300 entries that is 271 distinct ids, so
    // at least 29 entries repeat an id already used.
    Json entry{{"id", "e" + std::to_string(random() % (entryCount * 9 / 10 + 1))},
               {"projectId", "p" + std::to_string(random() % 5)},
               {"startTime", 1'700'000'000'000 + static_cast<Time>(random() % 50) * 3'600'000},
               // Some seconds over the quarter hours, so no duration is a whole number of minutes.
               {"durationMs", static_cast<Time>(random() % 8 + 1) * 900'000 +
                                  static_cast<Time>(random() % 59'000) + 1'000}};
    // About half name one of the three activities; the rest have none.
    if (random() % 2)
      entry["activityId"] = "a" + std::to_string(random() % 3);
    // About a quarter are invoiced under an invoice id that the generated workspace, which lists
    // no invoices, does not contain.
    if (random() % 4 == 0) {
      entry["invoiced"] = true;
      entry["invoiceId"] = "gone";
    }
    if (random() % 3 == 0)
      entry["managed"] = true;
    entries.push_back(std::move(entry));
  }
  return Json{
      {"activityScope", "global"}, {"projects", projects}, {"activities", activities}, {"entries", entries}}
      .dump();
}

TEST_F(StoreIndexes, StayEqualToAFullRecomputationAndEveryChangeIsAnnouncedThroughRandomOperations)
{
  // Twelve fixed seeds keep runs reproducible; each loads 300 generated entries and checks the
  // index before any operation.
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    load(workspaceWithEntries(random, 300));
    expectIndexMatchesList(*store);
    for (int step = 0; step < 40; ++step) {
      const auto& state = store->state();
      // someEntry and otherEntry are ids drawn from the current list, or "none" when it is empty,
      // so operations also meet unknown ids.
      const std::string someEntry =
          state.entries.empty() ? "none" : state.entries[random() % state.entries.size()].id;
      // p5 and p6 never exist, so about two draws in seven exercise the unknown-project paths.
      const std::string someProject = "p" + std::to_string(random() % 7);
      // The copy taken before the operation and the count of changes published so far isolate this
      // step's own effect and announcements.
      const WorkspaceState before = state;
      const auto published = changes.size();
      const std::string otherEntry =
          state.entries.empty() ? "none" : state.entries[random() % state.entries.size()].id;
      const Time someStart = 1'700'000'000'000 + static_cast<Time>(random() % 50) * 3'600'000;
      // Results are discarded: a refusal is as acceptable as a success, since only the index and
      // the announcements are checked.
      switch (random() % 16) {
      case 0:
        (void)store->deleteProject(someProject);
        break;
      case 1:
        (void)store->clearOrphanInvoiceFlag(someEntry);
        break;
      case 2: {
        Json items = Json::array();
        for (int i = 0; i < 20; ++i) {
          items.push_back(
              Json{{"id", "e" + std::to_string(random() % 400)},
                   {"projectId", "p" + std::to_string(random() % 5)},
                   {"startTime", 1'700'000'000'000 + static_cast<Time>(random() % 50) * 3'600'000},
                   {"durationMs", 1'800'000}});
        }
        (void)store->syncManagedEntries(items);
        break;
      }
      case 3:
        (void)store->syncExternalLocks({someEntry});
        break;
      case 4:
        (void)store->setActivityScope(random() % 2 ? "project" : "global");
        break;
      case 5: {
        auto added = store->addProject("New");
        // Adding a project is the one operation that must succeed.
        ASSERT_TRUE(added.has_value());
        break;
      }
      case 7:
        (void)store->updateProject(someProject,
                                   Json{{"name", random() % 2 ? "Renamed" : ""}, {"hourlyRate", 80}});
        break;
      case 8:
        (void)store->cloneProject(someProject);
        break;
      case 9:
        (void)store->addEntry({.projectId = someProject,
                               .activityId = random() % 2 ? "a1" : "",
                               .startTime = someStart,
                               .durationMs = static_cast<Time>(random() % 8) * 900'000});
        break;
      case 10:
        (void)store->updateEntry(someEntry, Json{{"projectId", someProject},
                                                 {"startTime", someStart},
                                                 {"durationMs", static_cast<Time>(random() % 8) * 900'000}});
        break;
      case 11:
        (void)store->deleteEntry(someEntry);
        break;
      // The id list repeats someEntry and includes an unknown id, so batch updates meet duplicates
      // and misses.
      case 12:
        (void)store->batchUpdateEntries({someEntry, otherEntry, someEntry, "missing"},
                                        random() % 2 ? Json{{"projectId", someProject}}
                                                     : Json{{"activityId", "a2"}, {"billable", false}});
        break;
      case 13:
        (void)store->batchDeleteEntries({someEntry, otherEntry, "missing"});
        break;
      case 14:
        (void)store->fitEntry(someEntry, random() % 2 ? std::nullopt
                                                      : std::optional<std::vector<std::string>>(
                                                            std::vector<std::string>{otherEntry}));
        break;
      case 15:
        // A running timer is stopped 0, 10 or 20 minutes after it started; otherwise a new timer
        // is started or an entry restarted.
        if (state.activeTimer) {
          (void)store->stopTimer(state.activeTimer->startedAt + static_cast<Time>(random() % 3) * 600'000);
        } else if (random() % 2) {
          (void)store->startTimer({.note = "Work", .activityId = "a0"});
        } else {
          (void)store->restartEntry(someEntry);
        }
        break;
      case 6: {
        // Another window's state: the index is rebuilt from what arrives.
        std::mt19937 other(seed * 1000 + static_cast<unsigned>(step));
        // A second generator seeded from seed and step gives each external state its own 50
        // entries, normalised from text before it is applied.
        auto incoming = normaliseWorkspaceText(workspaceWithEntries(other, 50), {clock, i18n});
        ASSERT_TRUE(incoming.has_value());
        store->applyExternalState(std::move(incoming->state));
        break;
      }
      }
      expectIndexMatchesList(*store);
      StateChange change;
      // Every change published during the step is merged into one, since an operation may publish
      // more than one.
      for (auto c = published; c < changes.size(); ++c)
        change.add(changes[c]);
      expectChangeCoversTheDifference(before, store->state(), change);
      // Stop at the first failing step so one drift does not flood the output with its
      // consequences.
      if (HasFailure())
        return;
    }
  }
}

TEST_F(StoreIndexes, DeletingAProjectRemovesExactlyItsEntriesAndKeepsTheOthersFindable)
{
  // Entries of a and b alternate and starts run opposite to list order, so the deletion must shift
  // positions and keep the start order at once.
  load(R"({"projects": [{"id": "a", "name": "A"}, {"id": "b", "name": "B"}],
    "entries": [{"id": "1", "projectId": "a", "startTime": 5, "durationMs": 10},
                {"id": "2", "projectId": "b", "startTime": 4, "durationMs": 20},
                {"id": "3", "projectId": "a", "startTime": 3, "durationMs": 30},
                {"id": "4", "projectId": "b", "startTime": 2, "durationMs": 40},
                {"id": "5", "projectId": "a", "startTime": 1, "durationMs": 50}]})");
  ASSERT_TRUE(store->deleteProject("a").has_value());
  std::vector<std::string> left;
  for (const auto& entry : store->state().entries)
    left.push_back(entry.id);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"2", "4"}));
  // b keeps 20 + 40 = 60, and a's total drops to zero rather than keeping its 90.
  EXPECT_EQ(store->getProjectTotal("b"), 60);
  EXPECT_EQ(store->getProjectTotal("a"), 0);
  ASSERT_NE(store->findEntry("4"), nullptr);
  EXPECT_EQ(store->findEntry("4")->durationMs, 40);
  EXPECT_EQ(store->findEntry("1"), nullptr);
  expectIndexMatchesList(*store);
}

TEST_F(StoreIndexes, MonthlyBudgetsCountOnlyTheCurrentMonthsEntries)
{
  // In the fixture's time zone: entries at the month's first and last instant count, those a
  // millisecond outside do not.
  const auto [monthStart, monthEnd] = [&] {
    // An empty workspace is loaded first only to learn the fixture's current month bounds;
    // monthEnd is treated as exclusive.
    load("{}");
    return store->currentMonth();
  }();
  const Json entries = Json::array({
      Json{{"id", "before"}, {"projectId", "p"}, {"startTime", monthStart - 1}, {"durationMs", 3'600'000}},
      Json{{"id", "first"}, {"projectId", "p"}, {"startTime", monthStart}, {"durationMs", 3'600'000}},
      Json{{"id", "last"}, {"projectId", "p"}, {"startTime", monthEnd - 1}, {"durationMs", 3'600'000}},
      Json{{"id", "after"}, {"projectId", "p"}, {"startTime", monthEnd}, {"durationMs", 3'600'000}},
  });
  // A 4 hour monthly budget over four one-hour entries: only first and last fall in [monthStart,
  // monthEnd), so 2 hours are consumed while the project total counts all four.
  load(Json{{"projects",
             Json::array({Json{{"id", "p"},
                               {"name", "P"},
                               {"budget", Json{{"amount", 4}, {"unit", "hours"}, {"period", "monthly"}}}}})},
            {"entries", entries}}
           .dump());
  const auto status = store->getProjectBudgetStatus("p");
  ASSERT_TRUE(status.has_value());
  EXPECT_DOUBLE_EQ(status->consumed, 2);
  EXPECT_EQ(store->getProjectTotal("p"), 4 * 3'600'000);
}

} // namespace
} // namespace tallyhour
