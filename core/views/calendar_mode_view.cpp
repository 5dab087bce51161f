/*
 * Serves the calendar's plugin modes. It lists them, draws a mode's week or day from the items it
 * returns, and overlays background items from every mode that offers them. It also forwards
 * create, move, open, menu, filter, toolbar and sync actions to the mode. Each action first checks
 * that the registry still offers the mode with the needed function, then re-reads the item from
 * the mode's current items. A vanished item or withdrawn entry fails before the plugin is called.
 * Items pass through gridItems, which adds per-mode permissions, and placeItems, which lays timed
 * items in lanes and all-day items in band rows.
 */
#include "core/views/calendar_mode_view.hpp"

#include "core/calendar/day_layout.hpp"
#include "core/plugins/json_fields.hpp"
#include "core/timesheet/entry_row.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace tallyhour {
namespace {

// True only when the mode's functions list holds the exact name.
bool offers(const Json& mode, std::string_view function)
{
  const Json& functions = listOf(mode, "functions");
  return std::ranges::any_of(functions, [&](const Json& name) { return name == function; });
}

// How the calendar does something for a mode: through the mode's function, in the mode's editor
// (a plugin view, opened on the item or the drawn span), or not at all.
Json wayOf(const Json& mode, std::string_view function, bool allowed = true)
{
  // A disallowed action has no way even when the mode offers it; an offered function wins over the
  // editor.
  if (!allowed)
    return nullptr;
  if (offers(mode, function))
    return "call";
  // Without the function, a string editor lets the calendar open the mode's editor instead;
  // otherwise null, which callers read as not possible.
  return mode["editor"].is_string() ? Json("editor") : Json(nullptr);
}

// The menu entry the calendar answers itself by opening the item.
constexpr std::string_view openEntry = "open";

Json rangeOf(const CalendarDays& days)
{
  return Json{{"start", days.from()}, {"end", days.to()}};
}

// The offered mode by its key, as the registry describes it.
[[nodiscard]] Result<Json> offeredMode(const PluginRegistry& plugins, const I18n& i18n, std::string_view key)
{
  // The registry is asked afresh on each call, so a mode withdrawn since the page was drawn is
  // reported as not found.
  for (Json& mode : plugins.getCalendarModes()) {
    if (mode["key"] == key)
      return std::move(mode);
  }
  return fail("calendarModeNotFound", i18n.t("calendar.modes.notFound"));
}

[[nodiscard]] Result<Json> modeWith(const PluginRegistry& plugins, const I18n& i18n, std::string_view key,
                                    std::string_view function)
{
  Json mode = TRY(offeredMode(plugins, i18n, key));
  // A missing mode and a missing function yield different codes, calendarModeNotFound and
  // calendarModeActionUnavailable.
  if (!offers(mode, function))
    return fail("calendarModeActionUnavailable", i18n.t("calendar.modes.unavailable"));
  return mode;
}

// The item as the mode answers it now, looked up among its items of the times it was shown with.
[[nodiscard]] Result<Json> currentItem(PluginRegistry& plugins, const I18n& i18n, std::string_view key,
                                       const ModeItemRef& ref)
{
  // An empty or reversed span is never asked for and reads as a vanished item; otherwise the
  // mode's items over exactly the shown span are searched by id.
  if (ref.end > ref.start) {
    for (Json& item : plugins.callCalendarMode(key, "items", Json{{"start", ref.start}, {"end", ref.end}})) {
      if (item["id"] == ref.itemId)
        return std::move(item);
    }
  }
  return fail("calendarItemNotFound", i18n.t("calendar.modes.itemGone"));
}

// The offered entry of a list (menu entries, toolbar actions, filters) by its id; a disabled one is
// not on offer.
[[nodiscard]] Result<Json> offeredEntry(const Json& list, std::string_view id, const I18n& i18n)
{
  for (const Json& entry : list) {
    // A disabled entry does not stop the search, so a later enabled entry with the same id still
    // matches.
    if (entry["id"] == id && !flagOf(entry, "disabled", false))
      return entry;
  }
  return fail("calendarModeActionUnavailable", i18n.t("calendar.modes.unavailable"));
}

// An item as the grid draws it, without its place.
Json itemJson(const Json& item, bool movable, bool openable, bool menu)
{
  // Moving needs both the mode's onChange and a writable item, while open and menu depend on the
  // mode alone.
  const bool readOnly = item["readOnly"].get<bool>();
  return Json{{"kind", "item"},
              {"itemId", item["id"]},
              {"title", item["title"]},
              {"subtitle", item["subtitle"]},
              {"icon", item["icon"]},
              {"hue", item["hue"]},
              {"state", item["state"]},
              {"readOnly", readOnly},
              {"itemStart", item["start"]},
              {"itemEnd", item["end"]},
              {"can", Json{{"move", movable && !readOnly}, {"open", openable}, {"menu", menu}}}};
}

struct PlacedItems {
  Json timed = Json::array();
  Json allDay = Json::array();
};

// Timed items cut per day and laid out in lanes; all-day items as bands over their first to last shown
// day, each band in the first row free over those days.
PlacedItems placeItems(const CalendarDays& days, const std::vector<Json>& items)
{
  std::vector<CalendarInterval> intervals;
  std::vector<const Json*> timed;
  PlacedItems placed;
  std::vector<int> rowLastDay; // per row of bands, the last day taken
  for (const Json& item : items) {
    const Time start = item["itemStart"];
    const Time end = item["itemEnd"];
    // Items without allDay, or with it false, go to the timed layout; timed keeps the same order
    // as intervals so segments can find their item.
    if (!item.value("allDay", false)) {
      intervals.push_back({start, end});
      timed.push_back(&item);
      continue;
    }
    // An all-day item wholly outside the shown days is dropped; end is exclusive, hence dayOf(end
    // - 1), and both ends are clamped to the shown days.
    if (end <= days.from() || start >= days.to())
      continue;
    const int first = std::max(0, days.dayOf(start));
    const int last = std::min(days.count() - 1, days.dayOf(end - 1));
    // Each band takes the first row whose last day ends before its first day, else opens a new
    // row. For example, A on days 0–2 takes row 0 and B on 1–3 takes row 1. C on 3–4 then takes
    // row 0, because A's last day 2 < 3.
    const auto free = std::ranges::find_if(rowLastDay, [&](int lastDay) { return lastDay < first; });
    const auto row = static_cast<int>(free - rowLastDay.begin());
    if (free == rowLastDay.end())
      rowLastDay.push_back(last);
    else
      *free = last;
    Json band = item;
    // The band keeps the item's fields but trades allDay for its day span and row.
    band.erase("allDay");
    band["firstDay"] = first;
    band["lastDay"] = last;
    band["row"] = row;
    placed.allDay.push_back(std::move(band));
  }
  // segment.item indexes intervals, which line up with timed, so each segment copies its source
  // item before its placement is added.
  for (const DaySegment& segment : layoutDaySegments(days, intervals)) {
    Json json = *timed[segment.item];
    json.erase("allDay");
    addSegmentPlacement(json, days, segment);
    placed.timed.push_back(std::move(json));
  }
  return placed;
}

enum class NameMode { no, yes };

// The items of a mode's answer in start order, each made ready for the grid; named with their mode's
// key and label where items of several modes meet.
std::vector<Json> gridItems(const Json& answer, const Json& mode, NameMode named = NameMode::no)
{
  // These hold for every item of the mode, so they are worked out once.
  const bool movable = offers(mode, "onChange");
  const bool openable = !wayOf(mode, "onOpen").is_null();
  const bool menu = offers(mode, "contextMenu");
  std::vector<Json> items;
  items.reserve(answer.size());
  for (const Json& item : answer) {
    Json json = itemJson(item, movable, openable, menu);
    // allDay is carried past itemJson only for placeItems, which removes it again.
    json["allDay"] = item["allDay"];
    if (named == NameMode::yes) {
      json["mode"] = mode["key"];
      json["modeLabel"] = mode["label"];
    }
    items.push_back(std::move(json));
  }
  // The stable sort keeps the mode's own order among items that start together.
  std::ranges::stable_sort(items, {}, [](const Json& item) { return item["itemStart"].get<Time>(); });
  return items;
}

// The entries of the shown days that pass the filter, drawn faintly behind a mode's items: they show
// who did what, and cannot be edited there.
Json backgroundEntries(const WorkspaceStore& store, const I18n& i18n, Time now, const CalendarDays& days,
                       const Json& filterValue)
{
  const RecordLookup lookup(store.state());
  const CalendarLayout layout =
      layoutCalendar(store, lookup, readCalendarFilter(lookup, filterValue), days, now);
  Json entries = Json::array();
  for (const DaySegment& segment : layout.segments) {
    const TimeEntry* entry = layout.entries[segment.item];
    // A segment without an entry is the running timer, drawn as a live row up to now.
    const EntryRow row =
        entry ? entryRow(lookup, i18n, *entry) : liveRow(lookup, i18n, *store.state().activeTimer, now);
    const Project* project = lookup.project(row.projectId);
    Json json{{"entryId", entry ? Json(entry->id) : Json(nullptr)},
              {"projectName", row.projectName},
              {"note", row.note},
              {"hue", calendarHue(project ? project->color : std::nullopt)}};
    addSegmentPlacement(json, days, segment);
    entries.push_back(std::move(json));
  }
  return entries;
}

} // namespace

Json calendarModesView(const PluginRegistry& plugins, const I18n& i18n, std::string_view storedMode,
                       bool background)
{
  Json modes = Json::array(
      {Json{{"key", trackingMode}, {"label", i18n.t("calendar.modes.tracking")}, {"icon", "clock"}}});
  // The built-in tracking mode comes first and stays active when the stored mode is no longer
  // offered by any plugin.
  std::string active(trackingMode);
  bool backgroundOffered = false;
  for (const Json& mode : plugins.getCalendarModes()) {
    modes.push_back(Json{{"key", mode["key"]}, {"label", mode["label"]}, {"icon", mode["icon"]}});
    if (mode["key"] == storedMode)
      active = storedMode;
    // backgroundOffered turns true once any mode offers backgroundItems; background is echoed as
    // the caller passed it.
    backgroundOffered = backgroundOffered || offers(mode, "backgroundItems");
  }
  return Json{{"modes", std::move(modes)},
              {"active", active},
              {"backgroundOffered", backgroundOffered},
              {"background", background}};
}

[[nodiscard]] Result<Json> calendarModeWeekView(PluginRegistry& plugins, const WorkspaceStore& store,
                                                const I18n& i18n, Time now, const CalendarRequest& request,
                                                std::string_view modeKey)
{
  const Json mode = TRY(offeredMode(plugins, i18n, modeKey));
  const CalendarDays days = calendarDaysOf(request.span, request.date);
  const Json range = rangeOf(days);
  const PlacedItems placed =
      placeItems(days, gridItems(plugins.callCalendarMode(modeKey, "items", range), mode));

  const LocalDate today = localDateOf(now);
  Json dayList = Json::array();
  for (int day = 0; day < days.count(); ++day) {
    const LocalDate date = days.date(day);
    dayList.push_back(Json{{"date", dateText(date)},
                           {"start", days.dayStart(day)},
                           {"end", days.dayEnd(day)},
                           {"today", date == today}});
  }
  Json empty = nullptr;
  // The empty text is asked for only when nothing was placed, including when every all-day item
  // fell outside the shown days.
  if (placed.timed.empty() && placed.allDay.empty()) {
    const Json text = plugins.callCalendarMode(modeKey, "emptyText", range);
    // A non-string answer falls back to the generic empty text.
    empty = text.is_string() ? text : Json(i18n.t("calendar.modes.empty"));
  }
  const bool sync = offers(mode, "syncState");
  // Entries are drawn behind the items only when the mode asks for them; otherwise the list is
  // empty.
  const bool withEntries = mode["showEntriesInBackground"].get<bool>();
  const RecordLookup lookup(store.state());
  const CalendarFilter filter = readCalendarFilter(lookup, request.filter);
  // The title uses the ISO week of the first shown day, in day view too; create is null unless the
  // mode allows creating.
  return Json{
      {"mode", mode["key"]},
      {"label", mode["label"]},
      {"view", request.span == CalendarSpan::week ? "week" : "day"},
      {"date", dateText(request.date)},
      {"title", i18n.t("calendar.weekTitle", {{"week", std::to_string(isoWeekOf(days.first()).week)}})},
      {"from", dateText(days.first())},
      {"to", dateText(days.date(days.count() - 1))},
      {"days", std::move(dayList)},
      {"items", placed.timed},
      {"allDay", placed.allDay},
      {"background", withEntries ? backgroundEntries(store, i18n, now, days, request.filter) : Json::array()},
      {"filters", plugins.callCalendarMode(modeKey, "filters", nullptr)},
      {"filtersLabel",
       mode["filtersLabel"].is_string() ? mode["filtersLabel"] : Json(i18n.t("calendar.modes.filters"))},
      {"canFilter", offers(mode, "onFilterChange")},
      {"toolbar", plugins.callCalendarMode(modeKey, "toolbarActions", range)},
      {"sync", sync ? plugins.callCalendarMode(modeKey, "syncState", nullptr) : Json(nullptr)},
      {"canSync", offers(mode, "onSync")},
      {"empty", std::move(empty)},
      {"editor", mode["editor"]},
      {"create", wayOf(mode, "onCreate", mode["allowCreate"].get<bool>())},
      {"open", wayOf(mode, "onOpen")},
      {"now", now}};
}

Json calendarBackgroundView(PluginRegistry& plugins, CalendarSpan span, LocalDate date, bool shown)
{
  const CalendarDays days = calendarDaysOf(span, date);
  bool offered = false;
  std::vector<Json> items;
  for (const Json& mode : plugins.getCalendarModes()) {
    if (!offers(mode, "backgroundItems"))
      continue;
    offered = true;
    // offered reports that some mode can give background items even while they are hidden; the
    // modes are called only when shown.
    if (!shown)
      continue;
    const std::string key = mode["key"];
    for (Json& item :
         gridItems(plugins.callCalendarMode(key, "backgroundItems", rangeOf(days)), mode, NameMode::yes))
      items.push_back(std::move(item));
  }
  // Items of all modes are re-sorted by start together, so band rows are packed across modes in
  // one pass.
  std::ranges::stable_sort(items, {}, [](const Json& item) { return item["itemStart"].get<Time>(); });
  const PlacedItems placed = placeItems(days, items);
  return Json{{"offered", offered}, {"shown", shown}, {"items", placed.timed}, {"allDay", placed.allDay}};
}

[[nodiscard]] Result<void> createModeItem(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                          Time start, Time end)
{
  const Json mode = TRY(modeWith(plugins, i18n, modeKey, "onCreate"));
  // Creating needs both the onCreate function and allowCreate, then a non-empty span; the mode's
  // answer is ignored.
  if (!mode["allowCreate"].get<bool>())
    return fail("calendarModeActionUnavailable", i18n.t("calendar.modes.unavailable"));
  if (end <= start)
    return fail("invalidDuration", i18n.t("errors.invalidDuration"));
  (void)plugins.callCalendarMode(modeKey, "onCreate", Json{{"start", start}, {"end", end}});
  return {};
}

[[nodiscard]] Result<void> changeModeItem(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                          const ModeItemRef& ref, Time start, Time end)
{
  // The mode and span are checked before the mode is asked for the item, whose readOnly is then
  // checked as it stands now.
  TRY(modeWith(plugins, i18n, modeKey, "onChange"));
  if (end <= start)
    return fail("invalidDuration", i18n.t("errors.invalidDuration"));
  const Json item = TRY(currentItem(plugins, i18n, modeKey, ref));
  if (item["readOnly"].get<bool>())
    return fail("calendarItemReadOnly", i18n.t("calendar.modes.readOnly"));
  (void)plugins.callCalendarMode(modeKey, "onChange", Json{{"item", item}, {"start", start}, {"end", end}});
  return {};
}

[[nodiscard]] Result<void> openModeItem(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                        const ModeItemRef& ref)
{
  TRY(modeWith(plugins, i18n, modeKey, "onOpen"));
  const Json item = TRY(currentItem(plugins, i18n, modeKey, ref));
  (void)plugins.callCalendarMode(modeKey, "onOpen", item);
  return {};
}

[[nodiscard]] Result<Json> modeItemMenu(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey,
                                        const ModeItemRef& ref)
{
  const Json mode = TRY(modeWith(plugins, i18n, modeKey, "contextMenu"));
  const Json item = TRY(currentItem(plugins, i18n, modeKey, ref));
  const bool opens = !wayOf(mode, "onOpen").is_null();
  Json entries = plugins.callCalendarMode(modeKey, "contextMenu", item);
  // Only the entry with id "open" is marked to open the item, and only when the mode has some way
  // to open it.
  for (Json& entry : entries)
    entry["opens"] = opens && entry["id"] == openEntry;
  return entries;
}

[[nodiscard]] Result<void> selectModeMenuEntry(PluginRegistry& plugins, const I18n& i18n,
                                               std::string_view modeKey, const ModeItemRef& ref,
                                               std::string_view entryId)
{
  TRY(modeWith(plugins, i18n, modeKey, "onContextMenuSelect"));
  const Json item = TRY(currentItem(plugins, i18n, modeKey, ref));
  // The entry is looked up in a fresh menu for the current item, so one withdrawn or disabled
  // since the menu was shown is refused.
  TRY(offeredEntry(plugins.callCalendarMode(modeKey, "contextMenu", item), entryId, i18n));
  (void)plugins.callCalendarMode(modeKey, "onContextMenuSelect", Json{{"item", item}, {"action", entryId}});
  return {};
}

[[nodiscard]] Result<void> changeModeFilter(PluginRegistry& plugins, const I18n& i18n,
                                            std::string_view modeKey, std::string_view filterId, bool visible)
{
  TRY(modeWith(plugins, i18n, modeKey, "onFilterChange"));
  // The filter id must be among the mode's current, enabled filters.
  TRY(offeredEntry(plugins.callCalendarMode(modeKey, "filters", nullptr), filterId, i18n));
  (void)plugins.callCalendarMode(modeKey, "onFilterChange", Json{{"id", filterId}, {"visible", visible}});
  return {};
}

[[nodiscard]] Result<void> runModeToolbarAction(PluginRegistry& plugins, const I18n& i18n,
                                                std::string_view modeKey, CalendarSpan span, LocalDate date,
                                                std::string_view actionId)
{
  TRY(modeWith(plugins, i18n, modeKey, "onToolbarAction"));
  const Json range = rangeOf(calendarDaysOf(span, date));
  TRY(offeredEntry(plugins.callCalendarMode(modeKey, "toolbarActions", range), actionId, i18n));
  // The action receives the shown range with its id added.
  Json args = range;
  args["id"] = actionId;
  (void)plugins.callCalendarMode(modeKey, "onToolbarAction", args);
  return {};
}

[[nodiscard]] Result<void> syncMode(PluginRegistry& plugins, const I18n& i18n, std::string_view modeKey)
{
  TRY(modeWith(plugins, i18n, modeKey, "onSync"));
  (void)plugins.callCalendarMode(modeKey, "onSync", nullptr);
  return {};
}

} // namespace tallyhour
