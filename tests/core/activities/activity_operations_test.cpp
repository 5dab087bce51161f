/*
 * Tests how WorkspaceStore adds, updates, archives, lists and prunes activities, and how switching
 * the activity scope between project, global and mixed rewrites the activity list and every
 * reference to it. Each test loads a workspace document through StoreFixture, calls the store,
 * then inspects store->state() and the change sets recorded in changes. Refused calls are
 * unwrapped with expectRefused so their error code can be compared. Names are matched
 * case-insensitively, including non-ASCII letters such as Ä, and after trimming spaces.
 */
#include "store_fixture.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

using StoreActivities = testing::StoreFixture;

// Collects names in the given order so that whole lists can be compared in one expectation.
std::vector<std::string> names(const std::vector<Activity>& activities)
{
  std::vector<std::string> result;
  for (const auto& activity : activities)
    result.push_back(activity.name);
  return result;
}

// Returns a shared empty Activity when the id is missing, so the failed expectation is reported
// and the test carries on instead of dereferencing null.
const Activity& byId(const WorkspaceStore& store, std::string_view id)
{
  const Activity* activity = store.findActivity(id);
  EXPECT_NE(activity, nullptr) << id;
  static const Activity none;
  return activity ? *activity : none;
}

TEST_F(StoreActivities, AddActivityChecksProjectNameAndDuplicatesPerScope)
{
  load(R"({"activityScope": "project", "projects": [{"id": "p1", "name": "A"}, {"id": "p2", "name": "B"}],
           "activities": [{"id": "a1", "projectId": "p1", "name": "Ärger"}]})");
  // In project scope an empty project id counts as an unknown project.
  EXPECT_EQ(expectRefused([&] { return store->addActivity("", "X", true, nullptr); }).code,
            "projectNotFound");
  EXPECT_EQ(expectRefused([&] { return store->addActivity("p1", "  ", true, nullptr); }).code,
            "activityNameRequired");
  // ÄRGER clashes with Ärger in p1, so the duplicate check folds case beyond ASCII.
  EXPECT_EQ(expectRefused([&] { return store->addActivity("p1", "ÄRGER", true, nullptr); }).code,
            "duplicateActivityProject");
  // The same name in p2 is accepted because duplicates are counted per project. The text rate
  // "12.5" arrives as the number 12.5.
  const auto other = store->addActivity("p2", " Ärger ", false, "12.5");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->projectId, "p2");
  EXPECT_FALSE(other->billable);
  EXPECT_EQ(other->hourlyRate, 12.5);
  // An empty rate clears the rate, a negative one is raised to 0 and 1e17 is refused. The text
  // "1e9" given on update is refused too, so the limit lies above 70 and at or below 1e9.
  EXPECT_EQ(store->addActivity("p2", "Rate", std::nullopt, "")->hourlyRate, std::nullopt);
  EXPECT_EQ(store->addActivity("p2", "Negative", std::nullopt, -4)->hourlyRate, 0);
  EXPECT_EQ(expectRefused([&] { return store->addActivity("p2", "Huge", std::nullopt, 1e17); }).code,
            "hourlyRateTooLarge");
  EXPECT_EQ(expectRefused([&] {
              return store->updateActivity(other->id, Json{{"hourlyRate", "1e9"}});
            }).code,
            "hourlyRateTooLarge");

  // Once in global scope, an empty project id is accepted and the new activity has no project.
  ASSERT_TRUE(store->setActivityScope("global"));
  const auto global = store->addActivity("", "Meeting", std::nullopt, nullptr);
  ASSERT_TRUE(global);
  EXPECT_EQ(global->projectId, std::nullopt);
  // Even in global scope an unknown project id is refused, and the name is checked against the
  // global Meeting, whatever project id is given.
  EXPECT_EQ(expectRefused([&] { return store->addActivity("gone", "Other", true, nullptr); }).code,
            "projectNotFound");
  EXPECT_EQ(expectRefused([&] { return store->addActivity("p1", "meeting", true, nullptr); }).code,
            "duplicateActivityProject");
}

TEST_F(StoreActivities, UpdateArchiveAndDelete)
{
  load(R"({"activityScope": "project", "projects": [{"id": "p1", "name": "A", "defaultActivityId": "unused"}],
           "activities": [{"id": "used", "projectId": "p1", "name": "Used"},
                          {"id": "unused", "projectId": "p1", "name": "Unused"}],
           "entries": [{"id": "e", "projectId": "p1", "activityId": "used", "startTime": 1, "durationMs": 1}]})");
  // " unused " is trimmed and case-folded, so it matches the existing Unused in the same project.
  EXPECT_EQ(expectRefused([&] {
              return store->updateActivity("used", Json{{"name", " unused "}});
            }).code,
            "duplicateActivityProject");
  EXPECT_EQ(expectRefused([&] {
              return store->updateActivity("nope", Json{{"billable", false}});
            }).code,
            "activityNotFound");
  const auto renamed =
      store->updateActivity("used", Json{{"name", "USED"}, {"billable", false}, {"hourlyRate", 70}});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->name, "USED");
  EXPECT_FALSE(renamed->billable);
  EXPECT_EQ(renamed->hourlyRate, 70);
  // Updates stamp updatedAt with the fixture clock.
  EXPECT_EQ(renamed->updatedAt, clock.now());

  // An activity that entries use is archived instead of removed, while an unused one disappears
  // even though it is still a project default.
  ASSERT_TRUE(store->deleteActivity("used"));
  EXPECT_TRUE(byId(*store, "used").archived);
  ASSERT_TRUE(store->deleteActivity("unused"));
  EXPECT_EQ(store->findActivity("unused"), nullptr);
  EXPECT_EQ(store->state().projects[0].defaultActivityId,
            "unused"); // resolved to the first activity when read
  const auto before = changes.size();
  // Deleting an unknown id reports success and records no change.
  EXPECT_TRUE(store->deleteActivity("never-existed"));
  EXPECT_EQ(changes.size(), before);
}

TEST_F(StoreActivities, ProjectsOfferTheirOwnAndSharedActivitiesSorted)
{
  // A printf template in which %s takes the scope name; the filled-in text must fit the 1024-byte
  // buffer below.
  const char* document = R"({"activityScope": "%s", "projects": [{"id": "p1", "name": "A"}],
    "activities": [{"id": "z", "projectId": "p1", "name": "Zeichnen"}, {"id": "ae", "projectId": "p1", "name": "Ärger"},
                   {"id": "b", "projectId": "p1", "name": "Beraten", "archived": true},
                   {"id": "g", "name": "Global"}]})";
  // Project scope lists only p1's own live activities, with Ärger sorted among the A's ahead of
  // Zeichnen. Mixed scope adds the global Global between them. The archived Beraten is left out in
  // both.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"project", {"Ärger", "Zeichnen"}},
      {"mixed", {"Ärger", "Global", "Zeichnen"}},
  };
  for (const auto& [scope, expected] : cases) {
    char text[1024];
    std::snprintf(text, sizeof text, document, scope);
    load(text);
    EXPECT_EQ(names(store->getProjectActivities("p1", false)), expected) << scope;
  }
  // With archived activities included, Beraten comes last although it sorts before Zeichnen, so
  // archived activities follow the live ones. This runs on the mixed document loaded last.
  EXPECT_EQ(names(store->getProjectActivities("p1", true)).back(), "Beraten");
}

TEST_F(StoreActivities, SwitchingToGlobalMergesSameNamesAcrossProjects)
{
  // d1, d2 and d3 differ only in case, so they merge. The project default, the entry and the
  // running timer each point at a different one of the three.
  load(R"({"activityScope": "project",
    "projects": [{"id": "p1", "name": "A", "defaultActivityId": "d2"}, {"id": "p2", "name": "B"}],
    "activities": [{"id": "d1", "projectId": "p1", "name": "Design", "billable": false, "archived": true},
                   {"id": "d2", "projectId": "p2", "name": "design", "hourlyRate": 80, "billable": true, "archived": true},
                   {"id": "d3", "projectId": "p2", "name": "DESIGN", "hourlyRate": 95},
                   {"id": "x", "projectId": "p2", "name": "Other"}],
    "entries": [{"id": "e", "projectId": "p2", "activityId": "d3", "startTime": 1, "durationMs": 1}],
    "activeTimer": {"projectId": "p2", "activityId": "d2", "startedAt": 1}})");
  // Moves the clock on so the merged activity's updatedAt can be told apart from the loaded
  // values.
  clock.advance(1000);
  ASSERT_EQ(store->setActivityScope("global"), ActivityScope::global);
  const auto& state = store->state();
  ASSERT_EQ(state.activities.size(), 2u);
  // The survivor keeps d1's id and first place; d2 and d3 are gone, and Other is the only other
  // activity left.
  const Activity& design = state.activities[0];
  EXPECT_EQ(design.id, "d1");
  EXPECT_EQ(design.projectId, std::nullopt);
  EXPECT_EQ(design.hourlyRate, 80); // the first non-null rate in list order
  EXPECT_TRUE(design.billable);
  EXPECT_FALSE(design.archived); // archived only if all were
  EXPECT_EQ(design.updatedAt, clock.now());
  // The default, the entry and the timer that pointed at d2 or d3 now all point at d1.
  EXPECT_EQ(state.projects[0].defaultActivityId, "d1");
  EXPECT_EQ(state.entries[0].activityId, "d1");
  EXPECT_EQ(state.activeTimer->activityId, "d1");
  EXPECT_EQ(state.activities[1].projectId, std::nullopt);
  // A single change set carries both the new scope and the rewritten entries.
  EXPECT_TRUE(changes.back().has(StateKey::activityScope) && changes.back().has(StateKey::entries));
  EXPECT_EQ(store->setActivityScope("global"), ActivityScope::global);
  // Repeating the switch is accepted and returns the scope; an unrecognised scope name comes back
  // as project.
  EXPECT_EQ(store->setActivityScope("nonsense"), ActivityScope::project);
}

TEST_F(StoreActivities, SwitchingToProjectsGivesEachProjectTheGlobalActivitiesItUses)
{
  load(R"({"activityScope": "global",
    "projects": [{"id": "p1", "name": "A", "defaultActivityId": "dev"}, {"id": "p2", "name": "B"}],
    "activities": [{"id": "dev", "name": "Dev", "hourlyRate": 100}, {"id": "ops", "name": "Ops"},
                   {"id": "idle", "name": "Idle"}],
    "entries": [{"id": "e1", "projectId": "p1", "activityId": "ops", "startTime": 1, "durationMs": 1},
                {"id": "e2", "projectId": "p2", "activityId": "dev", "startTime": 1, "durationMs": 1}]})");
  // p1 uses dev as its default and ops through e1, while p2 uses dev through e2. Each project gets
  // its own copies with new ids, so Dev exists twice, and the defaults and entries are pointed at
  // those copies.
  ASSERT_TRUE(store->setActivityScope("project"));
  const auto p1 = store->getProjectActivities("p1", true);
  const auto p2 = store->getProjectActivities("p2", true);
  EXPECT_EQ(names(p1), (std::vector<std::string>{"Dev", "Ops"}));
  EXPECT_EQ(names(p2), (std::vector<std::string>{"Dev"}));
  EXPECT_EQ(p1[0].hourlyRate, 100);
  // Copies keep the rate of the global activity and are created at the current clock time.
  EXPECT_EQ(p1[0].createdAt, clock.now());
  const auto& state = store->state();
  EXPECT_EQ(state.projects[0].defaultActivityId, p1[0].id);
  EXPECT_EQ(state.entries[0].activityId, p1[1].id);
  EXPECT_EQ(state.entries[1].activityId, p2[0].id);
  // The unused global activity stays for a later switch back; used ones were handed to the projects.
  EXPECT_NE(store->findActivity("idle"), nullptr);
  EXPECT_EQ(store->findActivity("dev"), nullptr);

  // Back to global: same names meet again as one activity.
  ASSERT_TRUE(store->setActivityScope("global"));
  // Sorted because the test does not depend on the order the merge leaves. The two Dev copies meet
  // again as one, so three names remain.
  std::vector<std::string> all = names(store->state().activities.toVector());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"Dev", "Idle", "Ops"}));
}

TEST_F(StoreActivities, SwitchingToMixedReusesAProjectActivityOfTheSameName)
{
  load(R"({"activityScope": "project", "projects": [{"id": "p1", "name": "A"}],
    "activities": [{"id": "g", "name": "Review", "billable": true}, {"id": "own", "projectId": "p1", "name": "review", "billable": false}],
    "entries": [{"id": "e", "projectId": "p1", "activityId": "g", "startTime": 1, "durationMs": 1}]})");
  // The entry moves from the global Review to p1's own review, which takes billable true over from
  // it; the global one is removed.
  ASSERT_TRUE(store->setActivityScope("mixed"));
  EXPECT_EQ(store->state().entries[0].activityId, "own");
  EXPECT_TRUE(byId(*store, "own").billable);
  EXPECT_EQ(store->findActivity("g"), nullptr);
}

TEST_F(StoreActivities, SwitchingWithoutProjectsLeavesActivitiesAlone)
{
  load(R"({"activityScope": "global", "activities": [{"id": "g", "name": "G"}]})");
  // With no projects nothing is copied, and only the scope key is recorded as changed.
  ASSERT_TRUE(store->setActivityScope("project"));
  EXPECT_EQ(store->state().activities.size(), 1u);
  EXPECT_EQ(changes.back().keys(), std::vector{StateKey::activityScope});
}

TEST_F(StoreActivities, RemoveUnusedKeepsWhatEntriesDefaultsAndTheTimerUse)
{
  load(R"({"activityScope": "project",
    "projects": [{"id": "p1", "name": "A", "defaultActivityId": "def"}, {"id": "p2", "name": "B"}],
    "activities": [{"id": "def", "projectId": "p1", "name": "Default"}, {"id": "ent", "projectId": "p1", "name": "Entry"},
                   {"id": "tim", "projectId": "p2", "name": "Timer"}, {"id": "no1", "projectId": "p1", "name": "N1"},
                   {"id": "no2", "projectId": "p2", "name": "N2"}, {"id": "glob", "name": "Global"}],
    "entries": [{"id": "e", "projectId": "p1", "activityId": "ent", "startTime": 1, "durationMs": 1}],
    "activeTimer": {"projectId": "p2", "activityId": "tim", "startedAt": 1}})");
  // no1 and no2 are removed. def stays as p1's default, ent through the entry, tim through the
  // timer, and glob because it belongs to no project. The remaining activities keep their order.
  EXPECT_EQ(store->removeUnusedProjectActivities(), 2);
  std::vector<std::string> left;
  for (const auto& activity : store->state().activities)
    left.push_back(activity.id);
  EXPECT_EQ(left, (std::vector<std::string>{"def", "ent", "tim", "glob"}));
  const auto before = changes.size();
  // A second call finds nothing left to remove and records no change.
  EXPECT_EQ(store->removeUnusedProjectActivities(), 0);
  EXPECT_EQ(changes.size(), before);
}

TEST_F(StoreActivities, BillableDefaultAndEntryActivity)
{
  load(R"({"activityScope": "project", "projects": [{"id": "p1", "name": "A"}, {"id": "p2", "name": "B"}],
    "activities": [{"id": "nb", "projectId": "p1", "name": "Unbilled", "billable": false}],
    "entries": [{"id": "e", "projectId": "p1", "activityId": "nb", "startTime": 1, "durationMs": 1}]})");
  // For p1, nb's billable false applies. Asked for p2, the result is true, the same as with no
  // activity at all.
  EXPECT_FALSE(store->getBillableDefault("p1", "nb"));
  EXPECT_TRUE(store->getBillableDefault("p2", "nb"));
  EXPECT_TRUE(store->getBillableDefault("p1", ""));
  // Returns the activity of the given entry; an unknown entry gives an empty result.
  EXPECT_EQ(store->getEntryActivity("e")->id, "nb");
  EXPECT_FALSE(store->getEntryActivity("missing"));
}

} // namespace
} // namespace tallyhour
