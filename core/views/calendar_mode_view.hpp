#pragma once

#include "core/plugins/registry.hpp"
#include "core/views/calendar_view.hpp"

#include <string>
#include <string_view>

namespace tallyhour {

// The calendar's own mode: time entries.
inline constexpr std::string_view trackingMode = "tracking";

// The mode switch: `modes` (the tracking mode, "Time tracking", then the modes of the plugins that
// take part, each with `key`, `label` and `icon`), `active` (the stored mode while it is still offered,
// else `tracking`), and the items of other modes behind the entries: whether some mode offers them
// (`backgroundOffered`) and whether they are `background` shown.
Json calendarModesView(const PluginRegistry& plugins, const I18n& i18n, std::string_view storedMode,
                       bool background);

// The week or day of a plugin's mode: the shown days, the mode's items of those days (timed ones cut
// per day and laid out in lanes like entries, all-day ones as a band over their days), what each item
// allows (`can`: `move`, `open`, `menu`), the mode's filters, toolbar actions and sync state, the text
// for a period without items, how drawing creates an item and how an item opens (`create`, `open`:
// `call` through the mode's function, `editor` in the mode's `editor` view, or null), and, when the mode asks
// for them (`entriesBehind`), the entries that pass the `filter` (as it applies) as a faint
// `background` that cannot be edited.
// `modeNotFound` when the mode is not offered.
[[nodiscard]] Result<Json> calendarModeWeekView(PluginRegistry& plugins, const WorkspaceStore& store,
                                                const I18n& i18n, Time now, const CalendarRequest& request,
                                                std::string_view modeKey);

// What the tracking view draws behind its entries: the background items of every mode that offers
// them, laid out in lanes of their own, each with its mode's `mode` key and label. Empty when `shown`
// is false; `offered` tells whether any mode has them.
Json calendarBackgroundView(PluginRegistry& plugins, CalendarSpan span, LocalDate date, bool shown);

// An item of a mode as the page names it: its id and the times it was shown with.
struct ModeItemRef {
  std::string itemId;
  Time start = 0;
  Time end = 0;
};

// The changes a page asks of a mode, each through the registry's guarded call. The mode must be
// offered and have the function; an item must still be among the mode's items, and be writable for a
// change; a menu entry, toolbar action or filter must be among those the mode offers now and not be
// disabled. Refusals carry a translated message. A failure inside the plugin is recorded by the
// registry and shown by the plugin itself.
[[nodiscard]] Result<void> createModeItem(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                          Time start, Time end);
[[nodiscard]] Result<void> changeModeItem(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                          const ModeItemRef& item, Time start, Time end);
[[nodiscard]] Result<void> openModeItem(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                        const ModeItemRef& item);
// The item's context menu: its entries (`id`, `label`, `icon`, `danger`, `disabled`, and `opens` for
// the entry `open`, which the calendar answers by opening the item).
[[nodiscard]] Result<Json> modeItemMenu(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                        const ModeItemRef& item);
[[nodiscard]] Result<void> selectModeMenuEntry(PluginRegistry& plugins, const I18n& i18n,
                                               std::string_view modeKey, const ModeItemRef& item,
                                               std::string_view entryId);
[[nodiscard]] Result<void> changeModeFilter(PluginRegistry& plugins, const I18n& i18n,
                                            std::string_view modeKey, std::string_view filterId,
                                            bool visible);
// A toolbar action of the shown days; its confirmation has been answered by the page.
[[nodiscard]] Result<void> runModeToolbarAction(PluginRegistry& plugins, const I18n& i18n,
                                                std::string_view modeKey, CalendarSpan span, LocalDate date,
                                                std::string_view actionId);
[[nodiscard]] Result<void> syncMode(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey);

} // namespace tallyhour
