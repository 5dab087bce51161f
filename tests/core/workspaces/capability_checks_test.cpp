/*
 * Checks that store operations refuse what the workspace type does not allow. Each case reloads
 * the same managed data under a team type, runs one operation through a std::function and expects
 * the capabilityMissing error with its English message. The second test shows that a manager can
 * still set a project's rate and the company details, and that selecting and settings work for any
 * workspace.
 */
#include "core/store/store.hpp"

#include "store_fixture.hpp"

#include <functional>

namespace tallyhour {
namespace {

using CapabilityChecks = testing::StoreFixture;

// Every project, customer and activity is marked managed; activities are scoped to projects.
constexpr const char* managedData = R"({"activityScope": "project",
  "projects": [{"id": "p1", "name": "Web", "managed": true}, {"id": "p2", "name": "App", "managed": true}],
  "customers": [{"id": "c1", "name": "ACME", "managed": true}],
  "activities": [{"id": "a1", "projectId": "p1", "name": "Design", "managed": true}]})";

// Whatever the page sends, a workspace refuses the operations its type does not offer, and
// changes nothing.
TEST_F(CapabilityChecks, OperationsRefuseWhatTheWorkspaceTypeDoesNotOffer)
{
  using enum WorkspaceType;
  struct Case {
    const char* operation;
    WorkspaceType type;
    std::function<Result<void>(WorkspaceStore&)> run;
  };
  // Turns any Result<T> into Result<void>, dropping the value, so every case fits the same
  // std::function type.
  const auto done = [](const auto& result) {
    return result ? Result<void>{} : std::unexpected(result.error());
  };
  const Case cases[] = {
      {"addProject", team_member, [&](WorkspaceStore& s) { return done(s.addProject("Mine")); }},
      {"addProject", team_manager, [&](WorkspaceStore& s) { return done(s.addProject("Mine")); }},
      {"cloneProject", team_member, [&](WorkspaceStore& s) { return done(s.cloneProject("p1")); }},
      {"renameProject", team_manager,
       [&](WorkspaceStore& s) {
         // A manager may set a project's rate (see the next test) but not rename it.
         return done(s.updateProject("p1", Json{{"name", "Other"}}));
       }},
      {"rateWithName", team_manager,
       [&](WorkspaceStore& s) {
         // A rate sent together with a name is refused as a whole, even for a manager.
         return done(s.updateProject("p1", Json{{"hourlyRate", 80}, {"name", "X"}}));
       }},
      {"rate", team_member,
       [&](WorkspaceStore& s) {
         // A member may not even set the rate that a manager may set.
         return done(s.updateProject("p1", Json{{"hourlyRate", 80}}));
       }},
      {"moveProject", team_member, [&](WorkspaceStore& s) { return done(s.moveProject("p2", "p1")); }},
      {"deleteProject", team_member, [&](WorkspaceStore& s) { return s.deleteProject("p1"); }},
      {"addCustomer", team_manager, [&](WorkspaceStore& s) { return done(s.addCustomer({.name = "B"})); }},
      {"updateCustomer", team_member,
       [&](WorkspaceStore& s) {
         return done(s.updateCustomer("c1", Json{{"name", "B"}}));
       }},
      {"deleteCustomer", team_member, [&](WorkspaceStore& s) { return s.deleteCustomer("c1"); }},
      {"addActivity", team_member,
       [&](WorkspaceStore& s) { return done(s.addActivity("p1", "Own", std::nullopt, nullptr)); }},
      {"archiveActivity", team_member, [&](WorkspaceStore& s) { return done(s.archiveActivity("a1")); }},
      {"deleteActivity", team_member, [&](WorkspaceStore& s) { return s.deleteActivity("a1"); }},
      {"removeUnused", team_member,
       [&](WorkspaceStore& s) { return done(s.removeUnusedProjectActivities()); }},
      {"setActivityScope", team_member,
       [&](WorkspaceStore& s) { return done(s.setActivityScope("global")); }},
      {"companyName", team_member,
       [&](WorkspaceStore& s) {
         return done(s.saveCompany(Json{{"name", "Me"}}));
       }},
      {"vatRate", team_member,
       [&](WorkspaceStore& s) {
         return done(s.saveCompany(Json{{"vatRate", 7}}));
       }},
      {"prefix", team_member,
       [&](WorkspaceStore& s) {
         return done(s.saveCompany(Json{{"invoiceNumberPrefix", "X-"}}));
       }},
  };
  for (const auto& c : cases) {
    // Reloading for each case keeps one case's effects out of the next.
    load(managedData, c.type);
    const Error refused = expectRefused([&] { return c.run(*store); });
    EXPECT_EQ(refused.code, "capabilityMissing") << c.operation;
    EXPECT_EQ(refused.message, "This workspace does not allow that.") << c.operation;
  }
}

TEST_F(CapabilityChecks, AManagerKeepsTheBillingRateAndCompanyOfProjectsTheTeamOwns)
{
  load(managedData, WorkspaceType::team_manager);
  const auto rated = store->updateProject("p1", Json{{"hourlyRate", 80}});
  ASSERT_TRUE(rated);
  EXPECT_EQ(rated->hourlyRate, 80);
  EXPECT_TRUE(store->saveCompany(Json{{"name", "Team Ltd"}, {"vatRate", 7}, {"invoiceNumberPrefix", "T-"}}));
  // Selecting and settings belong to every workspace.
  EXPECT_TRUE(store->selectProject("p2"));
  // saveSettings returns the settings themselves rather than a Result, so the check reads the
  // saved field.
  EXPECT_TRUE(store->saveSettings(Json{{"showHeaderClock", false}}).showHeaderClock == false);
}

} // namespace
} // namespace tallyhour
