/*
 * Table tests for the workspace capability rules: which named capability each of the three
 * workspace types has, which settings section needs which capability, the sections each type
 * lists, and parsing of type names. A capability name the rules do not know counts as granted for
 * every type.
 */
#include "core/workspaces/capabilities.hpp"

#include <gtest/gtest.h>

namespace tallyhour {
namespace {

TEST(Capabilities, WorkspaceTypesSwitchFeatures)
{
  using enum WorkspaceType;
  struct Case {
    std::string_view capability;
    bool selfManaged, member, manager;
  };
  const Case cases[] = {
      {"timeTracking", true, true, false},  {"ownMasterData", true, false, false},
      {"company", true, false, true},       {"tax", true, false, true},
      {"invoicing", true, false, true},     {"teamCatalog", false, false, true},
      {"teamReports", false, true, false},  {"reportInbox", false, false, true},
      {"somethingNewer", true, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hasCapability(self_managed, c.capability), c.selfManaged) << c.capability;
    EXPECT_EQ(hasCapability(team_member, c.capability), c.member) << c.capability;
    EXPECT_EQ(hasCapability(team_manager, c.capability), c.manager) << c.capability;
  }
}

TEST(Capabilities, SettingsSectionsMapToCapabilities)
{
  EXPECT_EQ(sectionCapability("tracking"), "timeTracking");
  EXPECT_EQ(sectionCapability("customers"), "ownMasterData");
  EXPECT_EQ(sectionCapability("activities"), "ownMasterData");
  // general needs no capability, so every type lists it.
  EXPECT_EQ(sectionCapability("general"), std::nullopt);
  using Sections = std::vector<std::string_view>;
  EXPECT_EQ(visibleSettingsSections(WorkspaceType::self_managed),
            (Sections{"general", "tracking", "company", "tax", "invoicing", "customers", "activities",
                      "backup", "security", "plugins"}));
  // A member lacks ownMasterData, so customers and activities are hidden, but tracking stays
  // because members track time.
  EXPECT_EQ(visibleSettingsSections(WorkspaceType::team_member),
            (Sections{"general", "tracking", "backup", "security", "plugins"}));
  EXPECT_EQ(visibleSettingsSections(WorkspaceType::team_manager),
            (Sections{"general", "company", "tax", "invoicing", "backup", "security", "plugins"}));
  EXPECT_EQ(parseWorkspaceType("team_member"), WorkspaceType::team_member);
  // Only the exact type name parses; "team" gives nothing.
  EXPECT_EQ(parseWorkspaceType("team"), std::nullopt);
}

} // namespace
} // namespace tallyhour
