#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tallyhour {

enum class WorkspaceType { self_managed, team_member, team_manager };

std::string_view name(WorkspaceType type);
// Unknown names give nullopt; callers treat a missing type as `self_managed`.
std::optional<WorkspaceType> parseWorkspaceType(std::string_view name);

// Whether a workspace of this type offers a capability (`timeTracking`, `ownMasterData`, `company`,
// `tax`, `invoicing`, `teamCatalog`, `teamReports`, `reportInbox`). Capabilities this build does not
// know are available, so that newer features are never hidden by an older table.
bool hasCapability(WorkspaceType type, std::string_view capability);

// The capability a settings section needs, or nullopt for sections that are always shown.
std::optional<std::string_view> sectionCapability(std::string_view section);

// The settings sections a workspace of this type shows, in their order.
std::vector<std::string_view> visibleSettingsSections(WorkspaceType type);

} // namespace tallyhour
