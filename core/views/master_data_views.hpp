#pragma once

#include "core/store/store.hpp"
#include "core/workspaces/capabilities.hpp"

#include <cstdint>

namespace tallyhour {

// How many project rows the main view carries unless the page asks for more: a few screens. The
// page asks for further pages as the user scrolls, so a query costs the rows shown, not the
// projects held.
inline constexpr std::int64_t projectRowsPage = 50;

// View models of the main view and the settings dialog, shaped as the user interface reads them.
// The main view lists the first `projectLimit` non-archived projects in their order, or more: up to
// the end of the page that holds the selected project, so the selected project is always listed. It
// counts them all.
Json mainView(const WorkspaceStore& store, WorkspaceType type, std::int64_t projectLimit = projectRowsPage);
Json customersView(const WorkspaceStore& store);
Json settingsView(const WorkspaceStore& store, WorkspaceType type);
Json toJson(const BudgetStatus& status);
Json capabilitiesOf(WorkspaceType type);

} // namespace tallyhour
