/*
 * Checks the customer rows of the settings view. One test tracks each customer's project count as
 * projects are moved, cloned and deleted. The other checks which rows offer deletion for each
 * workspace type.
 */
#include "core/views/master_data_views.hpp"
#include "store_fixture.hpp"

#include <map>

namespace tallyhour {
namespace {

using CustomerRows = testing::StoreFixture;

// Maps each customer id to its row's projectCount, so a test can compare all counts in one
// assertion; the view is built as for a self-managed workspace.
std::map<std::string, int> projectCountsOf(const WorkspaceStore& store)
{
  std::map<std::string, int> counts;
  const Json view = settingsView(store, WorkspaceType::self_managed);
  for (const auto& row : view["customers"])
    counts[row["customer"]["id"].get<std::string>()] = row["projectCount"].get<int>();
  return counts;
}

TEST_F(CustomerRows, CountTheProjectsOfEachCustomerAsProjectsComeGoAndMove)
{
  // p3 starts with no customer and counts for no row, while c2 still gets a row with a count of
  // zero.
  load(R"({"customers": [{"id": "c1", "name": "ACME"}, {"id": "c2", "name": "Initech"}],
           "projects": [{"id": "p1", "name": "A", "customerId": "c1"},
                        {"id": "p2", "name": "B", "customerId": "c1"},
                        {"id": "p3", "name": "C"}]})");
  using Counts = std::map<std::string, int>;
  EXPECT_EQ(projectCountsOf(*store), (Counts{{"c1", 2}, {"c2", 0}}));

  // After both moves c1 keeps only p1 (1) and c2 holds p3 and p2 (2).
  ASSERT_TRUE(store->updateProject("p3", Json{{"customerId", "c2"}}));
  ASSERT_TRUE(store->updateProject("p2", Json{{"customerId", "c2"}}));
  EXPECT_EQ(projectCountsOf(*store), (Counts{{"c1", 1}, {"c2", 2}}));

  const auto clone = store->cloneProject("p1");
  ASSERT_TRUE(clone);
  // The clone counts for c1 again, taking it back to 2.
  EXPECT_EQ(projectCountsOf(*store), (Counts{{"c1", 2}, {"c2", 2}}));

  ASSERT_TRUE(store->deleteProject("p2"));
  ASSERT_TRUE(store->deleteCustomer("c1"));
  // c2 keeps only p3, and the deleted c1 has no row at all.
  EXPECT_EQ(projectCountsOf(*store), (Counts{{"c2", 1}}));
}

TEST_F(CustomerRows, OfferDeletingOnlyOwnCustomersOfAWorkspaceWithItsOwnMasterData)
{
  load(R"({"customers": [{"id": "own", "name": "Own"}, {"id": "team", "name": "Team", "managed": true}]})");
  struct Case {
    WorkspaceType type;
    bool own, team;
  };
  // Only a self-managed workspace may delete a customer, and only its own; the managed one is
  // never deletable.
  for (const auto& c :
       {Case{WorkspaceType::self_managed, true, false}, Case{WorkspaceType::team_member, false, false}}) {
    const Json view = settingsView(*store, c.type);
    EXPECT_EQ(view["customers"][0]["canDelete"], c.own) << name(c.type);
    EXPECT_EQ(view["customers"][1]["canDelete"], c.team) << name(c.type);
  }
}

} // namespace
} // namespace tallyhour
