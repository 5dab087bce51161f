/*
 * Runs the calendar plugin inside a real PluginRegistry over the store fixture. It drives the
 * plugin's calendar mode through callCalendarMode and the mode helpers for filters, dragging and
 * item menus. The fixture enables the plugin, keeps its PluginApi for writing records and reading
 * stored appointments, and collects host notices. Tests check item ids, order and display fields,
 * and how drags and menu entries change what is stored.
 */
#include "plugins/calendar/calendar_plugin.hpp"

#include "core/plugins/registry.hpp"
#include "core/views/calendar_mode_view.hpp"
#include "plugins/calendar/appointment.hpp"

#include "calendar_times.hpp"
#include "store_fixture.hpp"

#include <gmock/gmock.h>

namespace tallyhour::calendar {
namespace {

using tallyhour::testing::utc;

class CalendarPluginMode : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    load("{}");
    std::vector<PluginManifest> plugins;
    plugins.push_back(calendarPlugin());
    // The host callback keeps only the message text, which is what the duplicate check compares.
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed,
                              PluginHost{[this](std::string_view message, std::string_view, const Json&) {
                                notices.push_back(std::string(message));
                              }}},
        std::move(plugins));
    // The plugin must be switched on before getPluginApi is read. The mode key is the plugin id
    // and mode id joined by a colon, the form every mode call below uses.
    ASSERT_TRUE(registry->switchPlugin(pluginId, true));
    api = *registry->getPluginApi(pluginId);
    key = std::string(pluginId) + ":" + std::string(modeId);
  }

  void put(std::string_view collection, const Json& record)
  {
    ASSERT_TRUE(api->putPluginRecord(collection, record));
  }
  Json items(std::string_view from, std::string_view to)
  {
    // The range goes as UTC milliseconds under start and end.
    return registry->callCalendarMode(key, "items", Json{{"start", utc(from)}, {"end", utc(to)}});
  }
  Json appointments() const { return *api->getPluginData("appointments"); }

  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  std::string key;
  std::vector<std::string> notices;
};

TEST_F(CalendarPluginMode, OffersTheModeWithItemsOfVisibleCalendars)
{
  EXPECT_TRUE(registry->getDiagnostics().empty());
  const Json modes = registry->getCalendarModes();
  ASSERT_EQ(modes.size(), 1U);
  EXPECT_EQ(modes[0]["label"], "Calendar");
  // appt-1 has no title and repeats daily twice from 08:00Z; appt-2 is plain and an hour earlier,
  // so it must come first.
  put("appointments", {{"id", "appt-1"},
                       {"start", utc("2026-01-05T08:00Z")},
                       {"end", utc("2026-01-05T09:00Z")},
                       {"location", "Praxis"},
                       {"rrule", "FREQ=DAILY;COUNT=2"}});
  put("appointments", {{"id", "appt-2"},
                       {"title", "Team"},
                       {"start", utc("2026-01-05T07:00Z")},
                       {"end", utc("2026-01-05T07:30Z")}});
  // The second calendar adds a second filter but no items.
  put("calendars", {{"id", "cal-team"}, {"name", "Team"}, {"source", "caldav"}});

  const Json shown = items("2026-01-05T00:00Z", "2026-01-07T00:00Z");
  // Two occurrences of appt-1 plus appt-2 give three items, sorted by start.
  ASSERT_EQ(shown.size(), 3U);
  EXPECT_EQ(shown[0]["id"], "appt-2");
  EXPECT_EQ(shown[0]["icon"], nullptr);
  EXPECT_EQ(shown[0]["subtitle"], nullptr);
  // An occurrence carries the master~start id. A missing title shows the localised placeholder,
  // the location becomes the subtitle, and a repeated item gets the repeat icon. Hue 210 is the
  // local calendar's colour.
  EXPECT_EQ(shown[1]["id"], "appt-1~" + std::to_string(utc("2026-01-05T08:00Z")));
  EXPECT_EQ(shown[1]["title"], "(No title)");
  EXPECT_EQ(shown[1]["subtitle"], "Praxis");
  EXPECT_EQ(shown[1]["icon"], "repeat");
  EXPECT_EQ(shown[1]["hue"], 210);
  EXPECT_EQ(shown[1]["readOnly"], false);
  // backgroundItems is expected to return exactly the same list for this range.
  EXPECT_EQ(registry->callCalendarMode(
                key, "backgroundItems",
                Json{{"start", utc("2026-01-05T00:00Z")}, {"end", utc("2026-01-07T00:00Z")}}),
            shown);

  const Json filters = registry->callCalendarMode(key, "filters", nullptr);
  ASSERT_EQ(filters.size(), 2U);
  EXPECT_EQ(filters[0], (Json{{"id", "local"}, {"label", "My calendar"}, {"hue", 210}, {"visible", true}}));
  // Hiding the local calendar removes all of its items, and its filter then reports visible false.
  ASSERT_TRUE(changeModeFilter(*registry, i18n, key, "local", false));
  EXPECT_TRUE(items("2026-01-05T00:00Z", "2026-01-07T00:00Z").empty());
  EXPECT_FALSE(registry->callCalendarMode(key, "filters", nullptr)[0]["visible"].get<bool>());
}

TEST_F(CalendarPluginMode, DraggingAnOccurrenceMakesAnExceptionAndTheMenuActs)
{
  put("appointments", {{"id", "appt-1"},
                       {"title", "Daily"},
                       {"start", utc("2026-01-05T08:00Z")},
                       {"end", utc("2026-01-05T09:00Z")},
                       {"rrule", "FREQ=DAILY"}});
  const Time occurrence = utc("2026-01-06T08:00Z");
  // The ref names the 6 January occurrence together with the day range it was shown in.
  const ModeItemRef ref{"appt-1~" + std::to_string(occurrence), utc("2026-01-06T00:00Z"),
                        utc("2026-01-07T00:00Z")};
  // The drag stores a separate exception record whose recurrenceId is the original occurrence
  // start and which shares the master's uid.
  ASSERT_TRUE(changeModeItem(*registry, i18n, key, ref, utc("2026-01-06T12:00Z"), utc("2026-01-06T13:00Z")));
  const Json stored = appointments();
  ASSERT_EQ(stored.size(), 2U);
  // The stored order is not checked, so the exception is picked as whichever record is not the
  // master.
  const Json& exception = stored[0]["id"] == "appt-1" ? stored[1] : stored[0];
  EXPECT_EQ(exception["recurrenceId"], occurrence);
  EXPECT_EQ(exception["uid"], "appt-1@tallyhour");
  // The exception replaces its occurrence, so that day shows one item at the new time.
  const Json shown = items("2026-01-06T00:00Z", "2026-01-07T00:00Z");
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0]["start"], utc("2026-01-06T12:00Z"));

  const auto occurrenceMenu = modeItemMenu(*registry, i18n, key,
                                           {"appt-1~" + std::to_string(utc("2026-01-07T08:00Z")),
                                            utc("2026-01-07T00:00Z"), utc("2026-01-08T00:00Z")});
  ASSERT_TRUE(occurrenceMenu);
  std::vector<std::string> ids;
  for (const Json& entry : *occurrenceMenu)
    ids.push_back(entry["id"]);
  EXPECT_THAT(ids, ::testing::ElementsAre("open", "delete")); // no duplicate for occurrences

  const ModeItemRef plainRef{exception["id"], utc("2026-01-06T00:00Z"), utc("2026-01-07T00:00Z")};
  // Duplicating the exception adds a third record and sends exactly one notice.
  ASSERT_TRUE(selectModeMenuEntry(*registry, i18n, key, plainRef, "duplicate"));
  EXPECT_EQ(appointments().size(), 3U);
  EXPECT_THAT(notices, ::testing::ElementsAre("Appointment duplicated."));
  // Delete is chosen on the 7 January occurrence rather than on the master id.
  ASSERT_TRUE(selectModeMenuEntry(*registry, i18n, key,
                                  {"appt-1~" + std::to_string(utc("2026-01-07T08:00Z")),
                                   utc("2026-01-07T00:00Z"), utc("2026-01-08T00:00Z")},
                                  "delete"));
  EXPECT_EQ(appointments().size(), 1U); // the series with its exception; the duplicate stays
}

} // namespace
} // namespace tallyhour::calendar
