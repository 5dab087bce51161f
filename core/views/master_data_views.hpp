#pragma once

#include "core/store/store.hpp"
#include "core/tags/entry_tags.hpp"
#include "core/workspaces/capabilities.hpp"

#include <cstdint>

namespace tallyhour {

// How many project rows the main view carries unless the page asks for more: a few screens. The
// page asks for further pages as the user scrolls, so a query costs the rows shown, not the
// projects held.
inline constexpr std::int64_t projectRowsPage = 50;

// View models of the main view and the settings dialog, shaped as the user interface reads them.
// The main view lists the first `projectLimit` non-archived projects in their order and, when the
// selected project stands beyond them, the page that holds it: up to that page's end when it starts
// within the rows asked for, else after a gap (`projectGap`: where in the rows, how many projects
// it leaves out). So the selected project is always listed at the cost of one page. It counts them
// all.
// The project rows count their totals under the global tag filter; budgets stay unfiltered.
Json mainView(const WorkspaceStore& store, WorkspaceType type, std::int64_t projectLimit = projectRowsPage,
              const EntryTagFilter& tags = {});
Json customersView(const WorkspaceStore& store);
Json settingsView(const WorkspaceStore& store, WorkspaceType type);
Json toJson(const BudgetStatus& status);
Json capabilitiesOf(WorkspaceType type);

} // namespace tallyhour
