/*
 * Answers what a workspace type may do, using three constant tables. capabilityTable holds one
 * yes/no column per type for each capability. sectionTable ties a settings section to the
 * capability it needs, and settingsSections fixes the order in which sections are shown.
 * visibleSettingsSections walks that order and keeps a section when sectionCapability finds no
 * requirement or hasCapability grants it. A capability missing from the table counts as available.
 */
#include "core/workspaces/capabilities.hpp"

#include "core/base/enum_names.hpp"

#include <algorithm>
#include <array>

namespace tallyhour {
namespace {

struct CapabilityRow {
  std::string_view capability;
  bool selfManaged;
  bool teamMember;
  bool teamManager;
};

// The columns are in the order self_managed, team_member, team_manager. timeTracking, for
// instance, is offered to self-managed workspaces and team members but not to team managers.
constexpr std::array<CapabilityRow, 8> capabilityTable{{
    {"timeTracking", true, true, false},
    {"ownMasterData", true, false, false},
    {"company", true, false, true},
    {"tax", true, false, true},
    {"invoicing", true, false, true},
    {"teamCatalog", false, false, true},
    {"teamReports", false, true, false},
    {"reportInbox", false, false, true},
}};

// general, backup, security and plugins have no row in sectionTable, so every type shows them.
constexpr std::array<std::string_view, 10> settingsSections{"general",   "tracking",  "company",    "tax",
                                                            "invoicing", "customers", "activities", "backup",
                                                            "security",  "plugins"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> sectionTable{{
    {"tracking", "timeTracking"},
    {"company", "company"},
    {"tax", "tax"},
    {"invoicing", "invoicing"},
    {"customers", "ownMasterData"},
    {"activities", "ownMasterData"},
}};

// The names are listed in the order of WorkspaceType's enumerators, and name and
// parseWorkspaceType both read this one table.
constexpr auto workspaceTypes = enumNames<WorkspaceType>("self_managed", "team_member", "team_manager");

} // namespace

std::string_view name(WorkspaceType type)
{
  return workspaceTypes(type);
}

std::optional<WorkspaceType> parseWorkspaceType(std::string_view text)
{
  return workspaceTypes.parse(text);
}

bool hasCapability(WorkspaceType type, std::string_view capability)
{
  const auto row =
      std::find_if(capabilityTable.begin(), capabilityTable.end(),
                   [&](const CapabilityRow& candidate) { return candidate.capability == capability; });
  if (row == capabilityTable.end())
    return true;
  switch (type) {
  case WorkspaceType::self_managed:
    return row->selfManaged;
  case WorkspaceType::team_member:
    return row->teamMember;
  case WorkspaceType::team_manager:
    return row->teamManager;
  }
  // Reached only for a value outside the three enumerators; such a value is treated like an
  // unknown capability.
  return true;
}

std::optional<std::string_view> sectionCapability(std::string_view section)
{
  const auto row = std::find_if(sectionTable.begin(), sectionTable.end(),
                                [&](const auto& candidate) { return candidate.first == section; });
  return row == sectionTable.end() ? std::nullopt : std::optional<std::string_view>(row->second);
}

std::vector<std::string_view> visibleSettingsSections(WorkspaceType type)
{
  std::vector<std::string_view> shown;
  for (const auto section : settingsSections) {
    const auto capability = sectionCapability(section);
    // A team member keeps general, tracking, backup, security and plugins. company, tax and
    // invoicing need capabilities its column denies, and customers and activities need
    // ownMasterData.
    if (!capability || hasCapability(type, *capability))
      shown.push_back(section);
  }
  return shown;
}

} // namespace tallyhour
