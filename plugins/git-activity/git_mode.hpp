#pragma once

// The calendar mode `git`: the drafts as items of the week calendar, behind the entries in the
// time-tracking mode, with the repositories as filters, the item menu and the toolbar.

#include "core/plugins/manifest.hpp"

namespace tallyhour::git_activity {

ProviderCode gitCalendarMode();

} // namespace tallyhour::git_activity
