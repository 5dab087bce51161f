/*
 * Tests the store's project, customer, company and settings operations through a fixture that
 * loads a JSON state with load() and exposes the store, a settable clock, the i18n language and
 * the list of change notifications recorded so far. Each test loads a state, calls store
 * operations that return either a value or a refusal carrying a code and a message, and then
 * checks the resulting state and the recorded changes. expectRefused runs an operation, expects it
 * to refuse and yields that refusal for checking its code or message.
 */
#include "core/model/serialise.hpp"

#include "store_fixture.hpp"

#include <gmock/gmock.h>

namespace tallyhour {
namespace {

using StoreProjects = testing::StoreFixture;

// Shared state: p1 owns a1, which has a rate of 90, and the archived a3. p2 owns a2 and the
// invoiced entry e2, which is why renaming p2 is refused further down.
constexpr const char* twoProjects = R"({"activityScope": "project",
  "projects": [{"id": "p1", "name": "Web"}, {"id": "p2", "name": "App"}],
  "customers": [{"id": "c1", "name": "ACME"}],
  "activities": [{"id": "a1", "projectId": "p1", "name": "Design", "hourlyRate": 90},
                 {"id": "a2", "projectId": "p2", "name": "Build"},
                 {"id": "a3", "projectId": "p1", "name": "Old", "archived": true}],
  "entries": [{"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1000, "durationMs": 3600000},
              {"id": "e2", "projectId": "p2", "startTime": 2000, "durationMs": 60000, "invoiced": true, "invoiceId": "i1"}],
  "invoices": [{"id": "i1", "number": "0001"}]})";

TEST_F(StoreProjects, AddProjectTrimsSelectsAndReportsTheChangedKeys)
{
  // The empty object is loaded, so the state has no projects and no change has been recorded yet.
  load("{}");
  const auto project = store->addProject("  Web  ");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->name, "Web");
  EXPECT_EQ(project->createdAt, clock.now());
  EXPECT_EQ(store->state().selectedProjectId, project->id);
  ASSERT_EQ(changes.size(), 1u);
  // The whole key list is compared, so the order matters: selectedProjectId is reported before
  // projects.
  EXPECT_EQ(changes[0].keys(), (std::vector{StateKey::selectedProjectId, StateKey::projects}));
  ASSERT_TRUE(changes[0].ids(StateKey::projects));
  EXPECT_THAT(*changes[0].ids(StateKey::projects), ::testing::ElementsAre(project->id));
  // A name made only of blanks and a tab trims to nothing, so it is refused with the English
  // message.
  EXPECT_EQ(expectRefused([&] { return store->addProject(" \t "); }).message, "Please enter a project name.");
}

TEST_F(StoreProjects, CloneNamesCountUpAndCopyOwnActivitiesButNoEntries)
{
  load(twoProjects);
  // Both clones copy p1. The second one finds "Web (copy)" already taken and counts up to "Web
  // (copy 2)".
  const auto first = store->cloneProject("p1");
  const auto second = store->cloneProject("p1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->name, "Web (copy)");
  EXPECT_EQ(second->name, "Web (copy 2)");
  // Each clone is inserted directly after its source.
  std::vector<std::string> order;
  for (const auto& project : store->state().projects)
    order.push_back(project.name);
  // Each clone goes straight after "Web", so the later clone ends up in front of the earlier one.
  EXPECT_EQ(order, (std::vector<std::string>{"Web", "Web (copy 2)", "Web (copy)", "App"}));
  // With true, archived activities are included too: p1's a1 and its archived a3 give two copies.
  const auto copied = store->getProjectActivities(first->id, true);
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0].name, "Design");
  EXPECT_EQ(copied[0].hourlyRate, 90);
  // The copies carry a1's rate but no updatedAt stamp.
  EXPECT_EQ(copied[0].updatedAt, std::nullopt);
  // The total is 0 because e1 is not copied with the project.
  EXPECT_EQ(store->getProjectTotal(first->id), 0);
  // The selection follows the latest clone.
  EXPECT_EQ(store->state().selectedProjectId, second->id);
  expectRefused([&] { return store->cloneProject("missing"); });
}

TEST_F(StoreProjects, CloneKeepsTheSelectionWhileATimerRuns)
{
  // The running timer belongs to p1, the project being cloned.
  load(R"({"projects": [{"id": "p1", "name": "Web"}], "activeTimer": {"projectId": "p1", "startedAt": 1}})");
  ASSERT_TRUE(store->cloneProject("p1"));
  EXPECT_EQ(store->state().selectedProjectId, "p1");
}

TEST_F(StoreProjects, UpdateProjectAppliesKeysInOrderAndKeepsThoseBeforeARefusal)
{
  load(twoProjects);
  // The refusal still comes back, yet the name, colour and rate below were applied. The rate
  // string "85.5" is read as the number 85.5.
  const auto refused = store->updateProject(
      "p1", Json{{"customerId", "nobody"}, {"name", "Website"}, {"color", "teal"}, {"hourlyRate", "85.5"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "selectedCustomerNotFound");
  const Project& project = store->state().projects[0];
  EXPECT_EQ(project.name, "Website");
  EXPECT_EQ(project.color, "teal");
  EXPECT_EQ(project.hourlyRate, 85.5);
  // The keys applied before the refusal are recorded as one change.
  EXPECT_EQ(changes.size(), 1u);

  struct Case {
    Json changes;
    const char* code;
  };
  // Each row is tried alone against p1. a2 belongs to p2 and a3 is archived. A rate that is too
  // large is refused whether it comes as a number or as a string.
  const Case refusals[] = {
      {{{"name", ""}}, "projectNameRequired"},
      {{{"defaultActivityId", "missing"}}, "activityNotFound"},
      {{{"defaultActivityId", "a2"}}, "activityProjectMismatch"},
      {{{"defaultActivityId", "a3"}}, "activityArchived"},
      {{{"hourlyRate", 1e17}}, "hourlyRateTooLarge"},
      {{{"hourlyRate", "1000000000"}}, "hourlyRateTooLarge"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(expectRefused([&] { return store->updateProject("p1", c.changes); }).code, c.code) << c.changes;
  }
  // p2 has the invoiced entry e2, so giving it a new name is refused.
  EXPECT_EQ(expectRefused([&] {
              return store->updateProject("p2", Json{{"name", "Renamed"}});
            }).code,
            "projectRenameInvoiced");
  // The same name is no rename, even with invoiced entries.
  EXPECT_TRUE(store->updateProject("p2", Json{{"name", " App "}}));

  // The budget only gives an amount, so its unit defaults to hours and its period to total. The
  // colour "plaid" is not kept: it ends up empty rather than staying "teal".
  const auto updated = store->updateProject("p1", Json{{"defaultActivityId", "a1"},
                                                       {"budget", {{"amount", 10}}},
                                                       {"customerId", "c1"},
                                                       {"color", "plaid"}});
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->defaultActivityId, "a1");
  EXPECT_EQ(updated->budget, (Budget{10, BudgetUnit::hours, BudgetPeriod::total}));
  EXPECT_EQ(updated->customerId, "c1");
  EXPECT_EQ(updated->color, std::nullopt);
  // Both an empty string and null clear the field they are given for.
  EXPECT_TRUE(store->updateProject("p1", Json{{"customerId", ""}, {"defaultActivityId", nullptr}}));
  EXPECT_EQ(store->state().projects[0].customerId, std::nullopt);
  EXPECT_EQ(store->state().projects[0].defaultActivityId, std::nullopt);
}

TEST_F(StoreProjects, MoveProjectPutsTheProjectBeforeItsNeighbour)
{
  // `z` is archived: the panel shows a, b, c and never learns where `z` stands.
  constexpr const char* listed = R"({"projects": [{"id": "a", "name": "A"}, {"id": "b", "name": "B"},
    {"id": "z", "name": "Z", "archived": true}, {"id": "c", "name": "C"}]})";
  // Each tuple holds the moved id, the neighbour to land before (nullopt means the end) and the
  // expected order of all ids. Archived z keeps its slot relative to the others, e.g. moving a
  // before c gives b z a c.
  const std::tuple<const char*, std::optional<std::string_view>, const char*> cases[] = {
      {"a", "c", "bzac"},          // one visible step down, past the archived project
      {"c", "b", "acbz"},          // one visible step up
      {"c", "a", "cabz"},          // to the front
      {"a", std::nullopt, "bzca"}, // to the end
      {"b", "b", "abzc"},          // before itself: stays
      {"a", "b", "abzc"},          // before its own successor: stays
  };
  for (const auto& [id, before, expected] : cases) {
    // The list is reloaded for each case, so every move starts from a, b, z, c.
    load(listed);
    const auto changesBefore = changes.size();
    // moveProject returns the reordered project list.
    const auto moved = store->moveProject(id, before);
    ASSERT_TRUE(moved);
    std::string order;
    for (const auto& project : *moved)
      order += project.id;
    EXPECT_EQ(order, expected) << id << " before " << before.value_or("(end)");
    // A move that leaves the loaded order abzc untouched records no change. Every other move
    // records exactly one.
    EXPECT_EQ(changes.size() - changesBefore, order == "abzc" ? 0u : 1u) << id;
  }
  load(listed);
  // The project to move is unknown here.
  EXPECT_EQ(expectRefused([&] { return store->moveProject("x", "a"); }).code, "projectNotFound");
  // Here the neighbour to land before is unknown instead.
  EXPECT_EQ(expectRefused([&] { return store->moveProject("a", "x"); }).code, "projectNotFound");
}

TEST_F(StoreProjects, SelectionAndDeletionRespectTheTimerAndInvoices)
{
  // The timer runs on p2, p3 holds an invoiced entry, and invoice i9 names p1.
  load(R"({"projects": [{"id": "p1", "name": "A"}, {"id": "p2", "name": "B"}, {"id": "p3", "name": "C"}],
    "selectedProjectId": "p1",
    "activities": [{"id": "a1", "projectId": "p1", "name": "X"}, {"id": "g", "name": "Global"}],
    "entries": [{"id": "e1", "projectId": "p1", "startTime": 1, "durationMs": 1},
                {"id": "e3", "projectId": "p3", "startTime": 1, "durationMs": 1, "invoiced": true}],
    "invoices": [{"id": "i9", "number": "1", "projectId": "p1"}],
    "activeTimer": {"projectId": "p2", "startedAt": 1}})");
  // Switching the selection away from the timer's project is refused.
  EXPECT_EQ(expectRefused([&] { return store->selectProject("p1"); }).code, "timerProjectSwitch");
  EXPECT_EQ(expectRefused([&] { return store->deleteProject("p2"); }).code, "projectTimerDelete");
  EXPECT_EQ(expectRefused([&] { return store->deleteProject("p3"); }).code, "projectHasInvoicedEntries");
  // Selecting the project the timer runs on is allowed.
  EXPECT_TRUE(store->selectProject("p2"));

  ASSERT_TRUE(store->deleteProject("p1"));
  const auto& state = store->state();
  EXPECT_EQ(state.projects.size(), 2u);
  // Deleting p1 removes its own activity a1 and its entry e1. The invoiced entry e3 of p3 stays.
  EXPECT_EQ(state.activities.size(), 1u); // the global one stays
  EXPECT_EQ(state.entries.size(), 1u);
  // Invoice i9 survives even though it names p1.
  EXPECT_EQ(state.invoices.size(), 1u);
  EXPECT_EQ(state.selectedProjectId, "p2");
  // Invoices and the selection are not among the reported keys, since neither changed.
  EXPECT_EQ(changes.back().keys(),
            (std::vector{StateKey::projects, StateKey::activities, StateKey::entries}));
  ASSERT_TRUE(changes.back().ids(StateKey::projects));
  EXPECT_THAT(*changes.back().ids(StateKey::projects), ::testing::ElementsAre("p1"));
}

TEST_F(StoreProjects, DeletingTheSelectedProjectSelectsTheFirstRemaining)
{
  load(R"({"projects": [{"id": "p1", "name": "A"}, {"id": "p2", "name": "B"}], "selectedProjectId": "p2"})");
  // The id handed in is the record's own, which goes with it.
  ASSERT_TRUE(store->deleteProject(store->state().projects.back().id));
  // p2 was selected, so deleting it selects p1, the first of the remaining projects.
  EXPECT_EQ(store->state().selectedProjectId, "p1");
  ASSERT_TRUE(store->deleteProject(store->state().projects.front().id));
  // No project is left, so no project is selected.
  EXPECT_EQ(store->state().selectedProjectId, std::nullopt);
}

TEST_F(StoreProjects, CustomersAreValidatedAndUnassignedOnDelete)
{
  load(twoProjects);
  // The fields are name, address, email and number, in that order.
  const auto customer = store->addCustomer({" Bob ", " Road 1\n", " bob@example.test ", " K-7 "});
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->name, "Bob");
  // The name, email and number are trimmed, but the address is stored exactly as given.
  EXPECT_EQ(customer->address, " Road 1\n");
  EXPECT_EQ(customer->email, "bob@example.test");
  EXPECT_EQ(customer->number, "K-7");
  EXPECT_EQ(expectRefused([&] { return store->addCustomer({"  "}); }).code, "customerNameRequired");
  EXPECT_EQ(expectRefused([&] {
              return store->updateCustomer(customer->id, Json{{"name", ""}});
            }).code,
            "customerNameRequired");
  EXPECT_EQ(expectRefused([&] {
              return store->updateCustomer("nobody", Json{{"name", "x"}});
            }).code,
            "customerNotFound");
  // The email given on update is trimmed as well.
  EXPECT_EQ(store->updateCustomer(customer->id, Json{{"email", " new@example.test"}})->email,
            "new@example.test");

  ASSERT_TRUE(store->updateProject("p1", Json{{"customerId", "c1"}}));
  EXPECT_EQ(store->getProjectCustomer("p1")->name, "ACME");
  // Deleting ACME clears the customer of p1, the only project assigned to it, and reports that
  // project's id.
  ASSERT_TRUE(store->deleteCustomer(store->state().customers.front().id));
  EXPECT_EQ(store->state().projects[0].customerId, std::nullopt);
  EXPECT_EQ(changes.back().keys(), (std::vector{StateKey::projects, StateKey::customers}));
  ASSERT_TRUE(changes.back().ids(StateKey::projects));
  EXPECT_THAT(*changes.back().ids(StateKey::projects), ::testing::ElementsAre("p1"));
}

TEST_F(StoreProjects, SaveCompanyRefusesNumbersAlreadyInUse)
{
  // Under the prefix "2026-" the numbers 0007 and 0012 are in use. 0012 counts even though its
  // invoice is canceled.
  load(
      R"({"invoices": [{"id": "i1", "number": "2026-0007"}, {"id": "i2", "number": "2026-0012", "status": "canceled"},
                        {"id": "i3", "number": "0003"}],
           "company": {"invoiceNumberPrefix": "2026-", "nextInvoiceNumber": 20}})");
  const auto refused = expectRefused([&] { return store->saveCompany(Json{{"nextInvoiceNumber", 9}}); });
  // The highest number used under the prefix is 12, so the lowest number allowed next is 13.
  EXPECT_EQ(refused.code, "invoiceNumberTooLow");
  EXPECT_EQ(
      refused.message,
      "The next invoice number must be at least 13. Lower numbers in this number range are already in use.");
  // A new prefix opens its own range; the empty prefix counts numbers made of digits only.
  EXPECT_EQ(
      store->saveCompany(Json{{"invoiceNumberPrefix", "2027-"}, {"nextInvoiceNumber", 1}})->nextInvoiceNumber,
      1);
  EXPECT_EQ(
      expectRefused([&] {
        // Among the numbers made only of digits, just "0003" qualifies, so the minimum is 4.
        // "2026-0007" does not count because it holds a dash.
        return store->saveCompany(Json{{"invoiceNumberPrefix", ""}, {"nextInvoiceNumber", 2}});
      }).message,
      "The next invoice number must be at least 4. Lower numbers in this number range are already in use.");
  const auto saved = store->saveCompany(Json{{"name", " Me "}, {"paymentTermDays", 0}, {"vatRate", 0}});
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, "Me");
  // A payment term of 0 days is replaced by 14, while a VAT rate of 0 is kept as 0.
  EXPECT_EQ(saved->paymentTermDays, 14);
  EXPECT_EQ(saved->vatRate, 0);
  const auto before = changes.size();
  // The name "Me" is the same as the one already stored.
  EXPECT_TRUE(store->saveCompany(Json{{"name", "Me"}}));
  EXPECT_EQ(changes.size(), before) << "an unchanged profile is no change";
}

TEST_F(StoreProjects, SaveSettingsMergesAndNormalises)
{
  load("{}");
  // Start 1000 and end 1005 come back as 480 and 1020. The other values are kept as given.
  const auto settings = store->saveSettings(Json{{"workdayStartMinutes", 1000},
                                                 {"workdayEndMinutes", 1005},
                                                 {"idleNudgeMinutes", 30},
                                                 {"timePickerMinuteStep", 5}});
  EXPECT_EQ(settings.workdayStartMinutes, 480);
  EXPECT_EQ(settings.workdayEndMinutes, 1020);
  EXPECT_EQ(settings.idleNudgeMinutes, 30);
  // Saving only the clock flag keeps the minute step of 5 from the earlier save, so settings are
  // merged, not replaced.
  EXPECT_EQ(store->saveSettings(Json{{"showHeaderClock", false}}).timePickerMinuteStep, 5);
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(StoreProjects, BudgetStatusCountsAllOrThisMonthsEntries)
{
  clock.set(1'773'619'200'000); // 2026-03-16 01:00 Berlin
  load(R"({"projects": [
      {"id": "h", "name": "H", "budget": {"amount": 4}},
      {"id": "m", "name": "M", "hourlyRate": 100, "budget": {"amount": 200, "unit": "money", "period": "monthly"}},
      {"id": "n", "name": "N", "budget": {"amount": 100, "unit": "money"}},
      {"id": "x", "name": "X"}],
    "entries": [
      {"id": "1", "projectId": "h", "startTime": 0, "durationMs": 10800000, "invoiced": true},
      {"id": "2", "projectId": "m", "startTime": 1772319600000, "durationMs": 3600000},
      {"id": "3", "projectId": "m", "startTime": 1772319599999, "durationMs": 3600000},
      {"id": "4", "projectId": "n", "startTime": 0, "durationMs": 3600000}]})");
  const auto hours = store->getProjectBudgetStatus("h");
  ASSERT_TRUE(hours);
  // Entry 1 lasts 3 hours and counts although it is invoiced: 3 of 4 hours consumed, 1 left, 75
  // percent, which gives the warn status.
  EXPECT_DOUBLE_EQ(hours->consumed, 3);
  EXPECT_DOUBLE_EQ(hours->remaining, 1);
  EXPECT_EQ(hours->pct, 75);
  EXPECT_EQ(hours->status, BudgetHealth::warn);

  // Only the entry that starts on 1 March (local time) counts for March.
  const auto money = store->getProjectBudgetStatus("m");
  ASSERT_TRUE(money);
  // Entry 2 counts as one hour at 100 = 100 of 200, so fillPct is 50. Entry 3, one millisecond
  // earlier, falls in February.
  EXPECT_DOUBLE_EQ(money->consumed, 100);
  EXPECT_EQ(money->status, BudgetHealth::ok);
  EXPECT_DOUBLE_EQ(money->fillPct, 50);

  const auto noRate = store->getProjectBudgetStatus("n");
  // A money budget without an hourly rate reports needsRate and consumes nothing, even though
  // entry 4 exists.
  EXPECT_TRUE(noRate->needsRate);
  EXPECT_DOUBLE_EQ(noRate->consumed, 0);
  // A project without a budget yields no status.
  EXPECT_FALSE(store->getProjectBudgetStatus("x"));
}

TEST_F(StoreProjects, TranslatedRefusalsFollowTheLanguage)
{
  load("{}");
  i18n.setLanguage(Language::de);
  const auto refused = store->selectProject("missing");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "projectNotFound");
  // The code stays the same in German, while the message is translated and so differs from the
  // English one.
  EXPECT_NE(refused.error().message, "The project was not found.");
  EXPECT_FALSE(refused.error().message.empty());
}

} // namespace
} // namespace tallyhour
