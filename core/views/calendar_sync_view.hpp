#pragma once

#include "core/plugins/registry.hpp"
#include "core/views/calendar_view.hpp"

#include <functional>
#include <string>

namespace tallyhour {

// The calendar sync a plugin offers the week or day view: the push's `label` (the day label in the
// day view) and `icon`, whether it `canPush` now and otherwise the `reason`, and the fetch (`pull`
// with `panelId`, the panel's `key`, `label`, `icon` and the `params` its panel opens with: the
// shown days as `from` and `to`; or null). Null when no plugin offers one.
Json calendarSyncView(PluginRegistry& plugins, CalendarSpan span, LocalDate date);

// Pushes the entries the week or day view shows through the calendar sync (the live row is no
// entry yet); `done` gets the notice that sums it up once the sync answered: "{done} synced.
// {failed} failed. {upToDate} already up to date.", or "No pushable entries in this view." when the
// view shows none. A failure of the sync is refused with its message.
void pushCalendarEntries(PluginRegistry& plugins, const WorkspaceStore& store, const I18n& i18n, Time now,
                         const CalendarRequest& request, std::function<void(Result<std::string>)> done);

} // namespace tallyhour
