/*
 * Tests the calendar modes that plugins add beside time tracking. calendarModesView lists the
 * modes and picks the active one. calendarModeWeekView lays out a mode's items for a day or a
 * week. calendarBackgroundView merges every mode's background items into the tracking calendar.
 * The create, change, open, menu, filter, toolbar and sync functions pass user actions on to the
 * plugin. The fixture registers two manifests in a fresh PluginRegistry over the loaded store. The
 * agenda answers from the mutable appointments list and logs its callbacks in calls, which tests
 * compare afterwards. The chosen mode and background are kept in settings, tested separately.
 */
#include "core/views/calendar_mode_view.hpp"

#include "core/calendar/calendar_preferences.hpp"
#include "core/storage/settings_store.hpp"
#include "store_fixture.hpp"
#include "time_units.hpp"

#include <stdexcept>

namespace tallyhour {
namespace {

using testing::hour;
// Day columns in a week count from Monday as 0, so this Thursday is column 3.
const LocalDate thursday{2026, 1, 15}; // in the week of Monday 12 January 2026

Time at(LocalDate date, int hourOfDay, int minute = 0)
{
  return localInstant(date, hourOfDay, minute);
}

// The one draft, on Thursday 09:15 to 09:45, when the range holds it.
Json draftsIn(const Json& range)
{
  // Only the draft's start is tested, against a range whose end is exclusive, so a range ending at
  // exactly 09:15 returns nothing.
  const Time start = at(thursday, 9, 15);
  if (range["start"].get<Time>() > start || range["end"].get<Time>() <= start)
    return Json::array();
  return Json::array({{{"id", "d1"}, {"title", "Commits"}, {"start", start}, {"end", start + hour / 2}}});
}

// Two plugins with calendar modes: `tallyhour.agenda` keeps appointments it can create, move, open,
// filter, act on and sync, and records every call; `tallyhour.drafts` proposes read-only drafts, shows
// the entries behind them, lets nothing be drawn, and offers its drafts behind the tracking view.
class CalendarModeView : public testing::StoreFixture {
protected:
  void SetUp() override
  {
    testing::StoreFixture::SetUp();
    // Each test starts with one tracked entry, e1, from 08:00 to 09:00 on Thursday, and with the
    // agenda switched on.
    load(Json{{"projects", {{{"id", "web"}, {"name", "Web"}, {"color", "blue"}}}},
              {"entries",
               {{{"id", "e1"}, {"projectId", "web"}, {"startTime", at(thursday, 8)}, {"durationMs", hour}}}}}
             .dump());
    // The appointments cover several cases: overlapping items (a, b, c), a numeric id (4) on a
    // night crossing midnight, an all-day span, a read-only item on Friday, and an item in the
    // following week.
    appointments = Json::array(
        {{{"id", "a"}, {"title", "Standup"}, {"start", at(thursday, 9)}, {"end", at(thursday, 10)}},
         {{"id", "b"}, {"title", "Review"}, {"start", at(thursday, 9, 30)}, {"end", at(thursday, 11)}},
         {{"id", "c"}, {"title", "Call"}, {"start", at(thursday, 10)}, {"end", at(thursday, 10, 30)}},
         {{"id", 4},
          {"title", "Night shift"},
          {"start", at(thursday, 22)},
          {"end", at(addDays(thursday, 1), 2)}},
         {{"id", "holiday"},
          {"title", "Holiday"},
          {"allDay", true},
          {"start", localMidnight(thursday)},
          {"end", localMidnight(addDays(thursday, 2))}},
         {{"id", "shared"},
          {"title", "Board"},
          {"readOnly", true},
          {"start", at(addDays(thursday, 1), 14)},
          {"end", at(addDays(thursday, 1), 15)}},
         {{"id", "next-week"},
          {"start", at(addDays(thursday, 7), 9)},
          {"end", at(addDays(thursday, 7), 10)}}});
    registerModes(true);
  }

  // The agenda's items that overlap the asked range, as a plugin answers them.
  Json itemsIn(const Json& range) const
  {
    Json items = Json::array();
    // A half-open overlap test. An item ending exactly at the range start, or starting exactly at
    // its end, is left out.
    for (const Json& item : appointments) {
      if (item["start"].get<Time>() < range["end"].get<Time>() &&
          item["end"].get<Time>() > range["start"].get<Time>())
        items.push_back(item);
    }
    return items;
  }

  // Records the item (and menu entry) a function is called for.
  ProviderFunction recordingItem(std::string name)
  {
    return [this, name](const Json& args, PluginApi&) -> Result<Json> {
      // Menu selections pass the item inside args together with an action; other calls pass the
      // item itself. The id is read as a string, and the logged "onOpen 4 Night shift" shows that
      // the calendar sends the numeric id 4 as "4".
      const Json& item = args.contains("item") ? args["item"] : args;
      calls.push_back(name + " " + item["id"].get<std::string>() + " " + item["title"].get<std::string>() +
                      (args.contains("action") ? " " + args["action"].get<std::string>() : ""));
      return nullptr;
    };
  }

  ProviderFunction recording(std::string name, Json answer = nullptr)
  {
    // The fixed answer is returned unchanged, so syncState and emptyText reply with set data while
    // each call is still logged.
    return [this, name, answer](const Json& args, PluginApi&) -> Result<Json> {
      calls.push_back(name + " " + args.dump());
      return answer;
    };
  }

  void registerModes(bool agendaOn)
  {
    // enabledByDefault decides whether the agenda's mode is offered at all.
    PluginManifest agenda{{{"id", "tallyhour.agenda"},
                           {"name", "Agenda"},
                           {"version", "1.0.0"},
                           {"enabledByDefault", agendaOn},
                           {"calendarModes",
                            {{{"id", "appointments"},
                              {"label", "Appointments"},
                              {"icon", "calendar-dots"},
                              {"filtersLabel", "Calendars"}}}}},
                          {}};
    // Each key names a function the calendar may call. Where a mode lacks one, as drafts lacks
    // onSync, onOpen and filters, the calendar uses a default or refuses with
    // calendarModeActionUnavailable.
    agenda.code.calendarModes["appointments"] = {
        {"items", [this](const Json& range, PluginApi&) -> Result<Json> { return itemsIn(range); }},
        {"backgroundItems", [this](const Json& range, PluginApi&) -> Result<Json> { return itemsIn(range); }},
        {"onCreate", recording("onCreate")},
        {"onChange",
         [this](const Json& args, PluginApi&) -> Result<Json> {
           calls.push_back("onChange " + args["item"]["id"].get<std::string>());
           // The new start and end are written back into appointments, so later items calls see
           // the moved item.
           for (Json& item : appointments) {
             if (item["id"] == args["item"]["id"]) {
               item["start"] = args["start"];
               item["end"] = args["end"];
             }
           }
           return nullptr;
         }},
        {"onOpen", recordingItem("onOpen")},
        {"contextMenu",
         [](const Json&, PluginApi&) -> Result<Json> {
           // The last entry has no id and is dropped from the menu. duplicate is disabled, so
           // selecting it is refused.
           return Json::array({{{"id", "open"}, {"label", "Edit"}},
                               {{"id", "delete"}, {"label", "Delete"}, {"danger", true}},
                               {{"id", "duplicate"}, {"label", "Duplicate"}, {"disabled", true}},
                               {{"label", "No id"}}});
         }},
        {"onContextMenuSelect", recordingItem("onContextMenuSelect")},
        {"filters",
         [](const Json&, PluginApi&) -> Result<Json> {
           return Json::array({{{"id", "work"}, {"label", "Work"}, {"hue", 210}},
                               {{"id", "home"}, {"label", "Home"}, {"visible", false}}});
         }},
        {"onFilterChange", recording("onFilterChange")},
        {"toolbarActions",
         [](const Json& range, PluginApi&) -> Result<Json> {
           // The third label carries the range start, which shows the test which range the toolbar
           // was asked for.
           return Json::array(
               {{{"id", "clear"},
                 {"label", "Clear week"},
                 {"confirm", {{"title", "Clear?"}, {"message", "All go."}, {"tone", "danger"}}}},
                {{"id", "read"}, {"label", "Read again"}, {"iconOnly", true}, {"disabled", true}},
                {{"id", "range"}, {"label", std::to_string(range["start"].get<Time>())}}});
         }},
        {"onToolbarAction", recording("onToolbarAction")},
        {"syncState", recording("syncState", {{"status", "pending"}, {"label", "2 changes wait"}})},
        {"onSync", recording("onSync")},
        {"emptyText", recording("emptyText", "No appointments this week.")}};

    // With showEntriesInBackground set and allowCreate false, this mode shows tracked entries
    // behind its drafts and allows no drawing. Without an onOpen, its editor opens the items.
    PluginManifest drafts{{{"id", "tallyhour.drafts"},
                           {"name", "Drafts"},
                           {"version", "1.0.0"},
                           {"calendarModes",
                            {{{"id", "drafts"},
                              {"label", "Drafts"},
                              {"showEntriesInBackground", true},
                              {"allowCreate", false},
                              {"editor", "DraftEditor"}}}}},
                          {}};
    drafts.code.calendarModes["drafts"] = {
        {"items", [](const Json& range, PluginApi&) -> Result<Json> { return draftsIn(range); }},
        {"onCreate", recording("drafts onCreate")},
        {"backgroundItems", [](const Json& range, PluginApi&) -> Result<Json> { return draftsIn(range); }},
        {"onChange",
         [](const Json&, PluginApi&) -> Result<Json> { throw std::runtime_error("draft is gone"); }}};
    // Every call builds a new registry, so registerModes(false) inside a test switches the agenda
    // off for the rest of that test.
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, PluginHost{}},
        std::vector<PluginManifest>{std::move(agenda), std::move(drafts)});
  }

  Result<Json> week(std::string_view mode, CalendarSpan span = CalendarSpan::week, LocalDate date = thursday)
  {
    // By default the week holding thursday is shown; span and date can ask for a single day
    // instead.
    return calendarModeWeekView(*registry, *store, i18n, clock.now(),
                                CalendarRequest{.span = span, .date = date}, mode);
  }

  // "a 3 540-600 0/2" per item: id, day column, grid minutes, lane of lanes.
  static std::vector<std::string> placed(const Json& items)
  {
    std::vector<std::string> list;
    for (const Json& item : items)
      list.push_back(item["itemId"].get<std::string>() + " " + std::to_string(item["day"].get<int>()) + " " +
                     std::to_string(item["startMinute"].get<int>()) + "-" +
                     std::to_string(item["endMinute"].get<int>()) + " " +
                     std::to_string(item["lane"].get<int>()) + "/" +
                     std::to_string(item["lanes"].get<int>()));
    return list;
  }

  ModeItemRef ref(std::string id, Time start, Time end) const { return {std::move(id), start, end}; }

  std::vector<std::string> diagnostics() const
  {
    std::vector<std::string> messages;
    // Each diagnostic is flattened to "pluginId: message" so the whole list can be compared at
    // once.
    for (const PluginDiagnostic& diagnostic : registry->getDiagnostics())
      messages.push_back(diagnostic.pluginId + ": " + diagnostic.message);
    return messages;
  }

  Json appointments;
  std::vector<std::string> calls;
  std::unique_ptr<PluginRegistry> registry;
};

TEST_F(CalendarModeView, TheSwitchOffersTrackingAndTheModesOfPluginsAndFallsBackToTracking)
{
  // A mode key joins the plugin id and the mode id with a colon. Tracking comes first. Drafts has
  // no icon in its manifest and gets calendar-blank.
  const Json modes = calendarModesView(*registry, i18n, "tallyhour.agenda:appointments", true);
  EXPECT_EQ(modes["modes"], Json::parse(R"([
    {"key": "tracking", "label": "Time tracking", "icon": "clock"},
    {"key": "tallyhour.agenda:appointments", "label": "Appointments", "icon": "calendar-dots"},
    {"key": "tallyhour.drafts:drafts", "label": "Drafts", "icon": "calendar-blank"}])"));
  EXPECT_EQ(modes["active"], "tallyhour.agenda:appointments");
  EXPECT_EQ(modes["backgroundOffered"], true);
  EXPECT_EQ(modes["background"], true);

  // A key whose plugin does not exist falls back to tracking.
  EXPECT_EQ(calendarModesView(*registry, i18n, "tallyhour.gone:mode", false)["active"], "tracking");
  registerModes(false);
  const Json agendaOff = calendarModesView(*registry, i18n, "tallyhour.agenda:appointments", false);
  EXPECT_EQ(agendaOff["active"], "tracking") << "the mode of a plugin switched off is no longer offered";
  EXPECT_EQ(agendaOff["modes"].size(), 2U);
  EXPECT_EQ(agendaOff["backgroundOffered"], true) << "the drafts still offer theirs";
}

TEST_F(CalendarModeView, AModesItemsAreLaidOutInLanesLikeEntries)
{
  const Json view = *week("tallyhour.agenda:appointments");
  // Week 3 of 2026 runs from Monday 12 January.
  EXPECT_EQ(view["title"], "CW 3");
  EXPECT_EQ(view["days"].size(), 7U);
  // a from 09:00 to 10:00 is 540–600 in lane 0. b overlaps it from 570 and takes lane 1. c starts
  // at 600, just as a ends, and reuses lane 0; all three share two lanes. Night shift 4 is split
  // at midnight into 1320–1440 on Thursday and 0–120 on Friday. The next-week item lies outside
  // the week.
  EXPECT_EQ(placed(view["items"]),
            (std::vector<std::string>{"a 3 540-600 0/2", "b 3 570-660 1/2", "c 3 600-630 0/2",
                                      "4 3 1320-1440 0/1", "4 4 0-120 0/1", "shared 4 840-900 0/1"}));
  const Json& standup = view["items"][0];
  EXPECT_EQ(standup["can"], Json::parse(R"({"move": true, "open": true, "menu": true})"));
  EXPECT_EQ(view["items"][5]["can"]["move"], false) << "a read-only item stays where it is";
  EXPECT_EQ(view["items"][3]["continuesAfter"], true);
  // The holiday ends at Saturday midnight, which is exclusive, so it spans Thursday (3) to Friday
  // (4).
  ASSERT_EQ(view["allDay"].size(), 1U);
  EXPECT_EQ(view["allDay"][0]["itemId"], "holiday");
  EXPECT_EQ(view["allDay"][0]["firstDay"], 3);
  EXPECT_EQ(view["allDay"][0]["lastDay"], 4);

  EXPECT_EQ(view["filtersLabel"], "Calendars");
  // A filter without a hue gets null, and visible comes through as the plugin sent it.
  EXPECT_EQ(view["filters"][1],
            Json::parse(R"({"id": "home", "label": "Home", "hue": null, "visible": false})"));
  EXPECT_EQ(view["toolbar"].size(), 3U);
  EXPECT_EQ(view["toolbar"][0]["confirm"]["tone"], "danger");
  EXPECT_EQ(view["toolbar"][2]["label"], std::to_string(localMidnight(LocalDate{2026, 1, 12})))
      << "the toolbar is asked for the shown week";
  // create and open say "call" because the mode has onCreate and onOpen, and canSync follows
  // onSync. empty stays null while there are items.
  EXPECT_EQ(view["sync"], Json::parse(R"({"status": "pending", "label": "2 changes wait"})"));
  EXPECT_EQ(view["canSync"], true);
  EXPECT_EQ(view["create"], "call");
  EXPECT_EQ(view["open"], "call");
  EXPECT_EQ(view["empty"], nullptr);
  EXPECT_EQ(view["background"], Json::array()) << "this mode does not show the entries";

  // In a single-day view the columns restart at 0, and all-day items are clipped to that day.
  const Json day = *week("tallyhour.agenda:appointments", CalendarSpan::day, addDays(thursday, 1));
  EXPECT_EQ(placed(day["items"]), (std::vector<std::string>{"4 0 0-120 0/1", "shared 0 840-900 0/1"}));
  EXPECT_EQ(day["allDay"][0]["firstDay"], 0);
  EXPECT_EQ(day["allDay"][0]["lastDay"], 0);
}

TEST_F(CalendarModeView, AnEmptyPeriodSaysSoAndAModeCanShowTheEntriesBehindItsItems)
{
  const Json empty = *week("tallyhour.agenda:appointments", CalendarSpan::day, LocalDate{2026, 1, 12});
  // With no items on that Monday, the mode's emptyText answer is shown.
  EXPECT_EQ(empty["empty"], "No appointments this week.");

  const Json monday = *week("tallyhour.drafts:drafts", CalendarSpan::day, LocalDate{2026, 1, 12});
  EXPECT_EQ(monday["empty"], "Nothing in this period.") << "the default without the mode's own text";
  EXPECT_EQ(monday["background"], Json::array());

  const Json drafts = *week("tallyhour.drafts:drafts");
  EXPECT_EQ(drafts["empty"], nullptr);
  EXPECT_EQ(drafts["create"], nullptr) << "the mode allows no drawing, though it has an editor";
  EXPECT_EQ(drafts["open"], "editor") << "without onOpen the mode's editor opens its items";
  EXPECT_EQ(drafts["editor"], "DraftEditor");
  EXPECT_EQ(drafts["items"][0]["can"]["open"], true);
  EXPECT_EQ(drafts["filtersLabel"], "Filters");
  EXPECT_EQ(drafts["sync"], nullptr);
  ASSERT_EQ(drafts["background"].size(), 1U);
  EXPECT_EQ(drafts["background"][0]["entryId"], "e1");
  EXPECT_EQ(drafts["background"][0]["projectName"], "Web");
  // The project's colour blue comes out as hue 210, and 08:00 as minute 480.
  EXPECT_EQ(drafts["background"][0]["hue"], 210);
  EXPECT_EQ(drafts["background"][0]["startMinute"], 480);

  // Tracking is not a plugin mode, so the mode week view refuses it.
  EXPECT_EQ(week("tallyhour.gone:mode").error().code, "calendarModeNotFound");
  EXPECT_EQ(week("tracking").error().message, "This calendar mode is not available.");
}

TEST_F(CalendarModeView, TrackingShowsTheBackgroundItemsOfModesUnlessSwitchedOff)
{
  // The Thursday day view. The next-week item and Friday's shared item lie outside it.
  const Json shown = calendarBackgroundView(*registry, CalendarSpan::day, thursday, true);
  EXPECT_EQ(shown["offered"], true);
  std::vector<std::string> modes;
  for (const Json& item : shown["items"])
    modes.push_back(item["mode"].get<std::string>() + " " + item["itemId"].get<std::string>());
  // Items of all modes are ordered by start: a at 09:00, d1 at 09:15, b at 09:30, c at 10:00 and 4
  // at 22:00. From 09:30 a, d1 and b overlap, which gives three lanes with d1 in lane 1.
  EXPECT_EQ(modes,
            (std::vector<std::string>{"tallyhour.agenda:appointments a", "tallyhour.drafts:drafts d1",
                                      "tallyhour.agenda:appointments b", "tallyhour.agenda:appointments c",
                                      "tallyhour.agenda:appointments 4"}));
  EXPECT_EQ(placed(shown["items"])[1], "d1 0 555-585 1/3") << "items of all modes share the lanes";
  EXPECT_EQ(shown["items"][1]["modeLabel"], "Drafts");
  EXPECT_EQ(shown["allDay"].size(), 1U);

  // calls is cleared so that the check below sees only what the hidden view triggers.
  calls.clear();
  const Json hidden = calendarBackgroundView(*registry, CalendarSpan::day, thursday, false);
  EXPECT_EQ(hidden["offered"], true);
  EXPECT_EQ(hidden["shown"], false);
  EXPECT_EQ(hidden["items"], Json::array());
  EXPECT_TRUE(calls.empty()) << "hidden items are not asked for";
}

TEST_F(CalendarModeView, TheModesFunctionsAreCalledForTheItemsStillThere)
{
  const std::string mode = "tallyhour.agenda:appointments";
  ASSERT_TRUE(createModeItem(*registry, i18n, mode, at(thursday, 13), at(thursday, 14)));
  ASSERT_TRUE(changeModeItem(*registry, i18n, mode, ref("a", at(thursday, 9), at(thursday, 10)),
                             at(thursday, 12), at(thursday, 13)));
  EXPECT_EQ(appointments[0]["start"], at(thursday, 12));
  // A ref's times need not match the item's own. 4 ends at 02:00 the next day and c at 10:30, yet
  // both refs reach their items.
  ASSERT_TRUE(openModeItem(*registry, i18n, mode, ref("4", at(thursday, 22), at(thursday, 23))));
  ASSERT_TRUE(
      selectModeMenuEntry(*registry, i18n, mode, ref("c", at(thursday, 10), at(thursday, 11)), "delete"));
  ASSERT_TRUE(changeModeFilter(*registry, i18n, mode, "home", true));
  // For a day span the toolbar action gets Thursday midnight to Friday midnight, followed by the
  // action id.
  ASSERT_TRUE(runModeToolbarAction(*registry, i18n, mode, CalendarSpan::day, thursday, "clear"));
  ASSERT_TRUE(syncMode(*registry, i18n, mode));
  const Json menu = *modeItemMenu(*registry, i18n, mode, ref("c", at(thursday, 10), at(thursday, 11)));
  ASSERT_EQ(menu.size(), 3U) << "the entry without id is dropped";
  EXPECT_EQ(menu[0]["opens"], true) << "the calendar opens the item for the entry `open`";
  EXPECT_EQ(menu[1]["opens"], false);

  // The calls arrive in the order made above, and onSync gets null as its arguments.
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "onCreate " + Json{{"start", at(thursday, 13)}, {"end", at(thursday, 14)}}.dump(),
                       "onChange a", "onOpen 4 Night shift", "onContextMenuSelect c Call delete",
                       "onFilterChange " + Json{{"id", "home"}, {"visible", true}}.dump(),
                       "onToolbarAction " + Json{{"start", localMidnight(thursday)},
                                                 {"end", localMidnight(addDays(thursday, 1))},
                                                 {"id", "clear"}}
                                                .dump(),
                       "onSync null"}));
}

TEST_F(CalendarModeView, WhatTheModeDoesNotOfferNowIsRefusedAndChangesNothing)
{
  const std::string mode = "tallyhour.agenda:appointments";
  struct Case {
    const char* name;
    Result<void> result;
    const char* code;
  };
  // All the calls run while the array is built, in order, before any check.
  const Case cases[] = {
      {"an unknown mode", syncMode(*registry, i18n, "tallyhour.agenda:other"), "calendarModeNotFound"},
      {"a mode without the function", syncMode(*registry, i18n, "tallyhour.drafts:drafts"),
       "calendarModeActionUnavailable"},
      {"drawing where the mode allows none",
       createModeItem(*registry, i18n, "tallyhour.drafts:drafts", at(thursday, 9), at(thursday, 10)),
       "calendarModeActionUnavailable"},
      {"an interval of no length", createModeItem(*registry, i18n, mode, at(thursday, 9), at(thursday, 9)),
       "invalidDuration"},
      {"an item no longer there",
       changeModeItem(*registry, i18n, mode, ref("zz", at(thursday, 9), at(thursday, 10)), at(thursday, 12),
                      at(thursday, 13)),
       "calendarItemNotFound"},
      {"an item asked for with no times",
       openModeItem(*registry, i18n, mode, ref("a", at(thursday, 10), at(thursday, 9))),
       "calendarItemNotFound"},
      {"a read-only item",
       changeModeItem(*registry, i18n, mode,
                      ref("shared", at(addDays(thursday, 1), 14), at(addDays(thursday, 1), 15)),
                      at(thursday, 12), at(thursday, 13)),
       "calendarItemReadOnly"},
      {"a disabled menu entry",
       selectModeMenuEntry(*registry, i18n, mode, ref("a", at(thursday, 9), at(thursday, 10)), "duplicate"),
       "calendarModeActionUnavailable"},
      {"an unknown filter", changeModeFilter(*registry, i18n, mode, "gone", true),
       "calendarModeActionUnavailable"},
      {"a disabled toolbar action",
       runModeToolbarAction(*registry, i18n, mode, CalendarSpan::week, thursday, "read"),
       "calendarModeActionUnavailable"},
  };
  for (const Case& test : cases) {
    ASSERT_FALSE(test.result.has_value()) << test.name;
    EXPECT_EQ(test.result.error().code, test.code) << test.name;
    EXPECT_FALSE(test.result.error().message.empty()) << test.name;
  }
  // A logged name starting with "on" means a changing callback ran, so no refused call may leave
  // one behind.
  for (const std::string& call : calls)
    EXPECT_FALSE(call.starts_with("on")) << "nothing was changed: " << call;

  // A failure inside the plugin is recorded, and the page goes on.
  EXPECT_TRUE(changeModeItem(*registry, i18n, "tallyhour.drafts:drafts",
                             ref("d1", at(thursday, 9, 15), at(thursday, 9, 45)), at(thursday, 12),
                             at(thursday, 13)));
  EXPECT_EQ(diagnostics(), std::vector<std::string>{
                               "tallyhour.drafts: Calendar mode drafts onChange failed: draft is gone"});
}

TEST(CalendarModePreferences, TheModeAndTheBackgroundAreRememberedForEveryWorkspace)
{
  // A new SessionStore holds nothing, so tracking and a shown background are the defaults.
  SessionStore settings;
  EXPECT_EQ(readCalendarPreferences(settings, "").mode, "tracking");
  EXPECT_TRUE(readCalendarPreferences(settings, "").background);
  ASSERT_TRUE(
      saveCalendarPreferences(settings, "", {.mode = "tallyhour.agenda:appointments", .background = false}));
  // A hidden background is stored as the string off.
  EXPECT_EQ(*settings.get(calendarBackgroundKey), std::optional<std::string>("off"));
  // Reading under another workspace key, "@second", returns the saved values, so the preferences
  // are shared across workspaces.
  const CalendarPreferences stored = readCalendarPreferences(settings, "@second");
  EXPECT_EQ(stored.mode, "tallyhour.agenda:appointments");
  EXPECT_FALSE(stored.background);
  // Only the exact text off hides the background. on, empty text or anything else shows it.
  for (const char* shown : {"on", "", "yes"}) {
    ASSERT_TRUE(settings.set(calendarBackgroundKey, shown));
    EXPECT_TRUE(readCalendarPreferences(settings, "").background) << "anything but off shows them: " << shown;
  }
}

} // namespace
} // namespace tallyhour
