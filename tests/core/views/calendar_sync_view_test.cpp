/*
 * Tests the calendar sync view and the push it starts, using a store of two projects and three
 * entries. Each test first calls registerSync, which installs a registry holding one plugin. That
 * plugin declares a week and a day label and a pull panel, and answers availability with a fixed
 * Json. calendarSyncView then builds the offer for a span and date from that registry.
 * pushCalendarEntries, reached through pushNow, picks the shown entries, calls the plugin's push
 * and hands one notice text or error to a callback.
 */
#include "core/views/calendar_sync_view.hpp"

#include "store_fixture.hpp"
#include "time_units.hpp"

#include <stdexcept>

namespace tallyhour {
namespace {

using testing::hour;

// The default push provider: it answers with an empty object, for tests that never look at a push
// result.
Result<Json> pushNothing(const Json&, PluginApi&)
{
  return Json::object();
}

// A plugin that pushes entries to a remote time tracker and fetches them in its panel `fetch`.
class CalendarSyncView : public testing::StoreFixture {
protected:
  void SetUp() override
  {
    testing::StoreFixture::SetUp();
    // Thursday 15 January 2026, 09:00 and 11:00 in Berlin; Monday 19 January 09:00 is next week.
    const Time thursday = localInstant(LocalDate{2026, 1, 15}, 9, 0);
    // The week of the 15th runs from 12 to 18 January, so m1 is never part of a push for that
    // week.
    const Time monday = localInstant(LocalDate{2026, 1, 19}, 9, 0);
    load(
        Json{{"projects", {{{"id", "web"}, {"name", "Web"}}, {{"id", "app"}, {"name", "App"}}}},
             {"entries",
              {{{"id", "t1"}, {"projectId", "web"}, {"startTime", thursday}, {"durationMs", hour}},
               {{"id", "t2"}, {"projectId", "app"}, {"startTime", thursday + 2 * hour}, {"durationMs", hour}},
               {{"id", "m1"}, {"projectId", "web"}, {"startTime", monday}, {"durationMs", hour}}}}}
            .dump());
  }

  // Each call replaces the whole registry, so a second call in one test swaps out the first
  // plugin. The availability Json is captured by value and returned unchanged on every ask.
  PluginRegistry& registerSync(Json availability, ProviderFunction push = pushNothing)
  {
    PluginManifest sync{{{"id", "tallyhour.remote"},
                         {"name", "Remote"},
                         {"version", "1.0.0"},
                         {"panels", {{{"id", "fetch"}, {"title", "Fetch"}, {"view", "FetchPanel"}}}},
                         {"calendarSync",
                          {{"label", "Push week"},
                           {"dayLabel", "Push day"},
                           {"pull", {{"panelId", "fetch"}, {"label", "Fetch week"}}}}}},
                        {}};
    // The providers are keyed by name; only pushEntries differs from test to test.
    sync.code.calendarSync = {
        {"availability", [availability](const Json&, PluginApi&) -> Result<Json> { return availability; }},
        {"statusForEntries", [](const Json&, PluginApi&) -> Result<Json> { return Json::object(); }},
        {"pushEntries", std::move(push)}};
    // The new registry shares the fixture's store, clock and i18n.
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, PluginHost{}},
        std::vector<PluginManifest>{std::move(sync)});
    return *registry;
  }

  // The push's notice, from a sync that answers at once.
  Result<std::string> pushNow(const CalendarRequest& request)
  {
    // Stays empty unless the callback runs before pushCalendarEntries returns. Then the
    // expectation fails and the helper yields the "no answer" error, so callers can still read a
    // result.
    std::optional<Result<std::string>> notice;
    pushCalendarEntries(*registry, *store, i18n, clock.now(), request,
                        [&](Result<std::string> answer) { notice = std::move(answer); });
    EXPECT_TRUE(notice.has_value());
    return notice.value_or(fail("no answer"));
  }

  // Null until registerSync or a test sets it; every helper dereferences it.
  std::unique_ptr<PluginRegistry> registry;
};

TEST_F(CalendarSyncView, OffersThePushAndTheFetchOfTheShownDays)
{
  registerSync({{"canPush", true}});
  const Json week = calendarSyncView(*registry, CalendarSpan::week, LocalDate{2026, 1, 15});
  EXPECT_EQ(week["label"], "Push week");
  EXPECT_EQ(week["canPush"], true);
  EXPECT_EQ(week["reason"], nullptr);
  EXPECT_EQ(week["pull"]["key"], "tallyhour.remote:fetch");
  // Thursday 15 January gives the Monday-to-Sunday range 12 to 18. The pull key is the plugin id
  // and the panel id joined by a colon.
  EXPECT_EQ(week["pull"]["params"], Json::parse(R"({"pull": {"from": "2026-01-12", "to": "2026-01-18"}})"));
  const Json day = calendarSyncView(*registry, CalendarSpan::day, LocalDate{2026, 1, 15});
  EXPECT_EQ(day["label"], "Push day");
  EXPECT_EQ(day["pull"]["params"], Json::parse(R"({"pull": {"from": "2026-01-15", "to": "2026-01-15"}})"));

  // This replaces the first plugin. Its reasonKey is passed through i18n instead of being shown
  // raw.
  registerSync({{"canPush", false}, {"reasonKey", "calendar.sync.nothing"}});
  const Json blocked = calendarSyncView(*registry, CalendarSpan::week, LocalDate{2026, 1, 15});
  EXPECT_EQ(blocked["canPush"], false);
  EXPECT_EQ(blocked["reason"], "No pushable entries in this view.") << "the reason is a text key, translated";
}

TEST_F(CalendarSyncView, PushesTheEntriesTheViewShowsAndSumsUpTheResult)
{
  std::vector<Json> pushed;
  registerSync({{"canPush", true}}, [&](const Json& ids, PluginApi&) -> Result<Json> {
    pushed.push_back(ids);
    return Json{{"done", 1}, {"failed", 0}, {"upToDate", 1}};
  });
  // Wednesday 14 January lies in the same week as t1 and t2, so both are pushed in their order and
  // m1 is not.
  CalendarRequest request{.span = CalendarSpan::week, .date = LocalDate{2026, 1, 14}};
  // The counts done 1, failed 0 and upToDate 1 from the provider are turned into this sentence.
  EXPECT_EQ(*pushNow(request), "1 synced. 0 failed. 1 already up to date.");
  request.filter = {{"projectId", "app"}};
  ASSERT_TRUE(pushNow(request));
  EXPECT_EQ(pushed, (std::vector<Json>{{"t1", "t2"}, {"t2"}})) << "what the filter shows, not the next week";

  // Friday 16 January has no entries. The push is refused with the availability text and the
  // provider is never called, which the unchanged count of two proves.
  request = {.span = CalendarSpan::day, .date = LocalDate{2026, 1, 16}};
  EXPECT_EQ(*pushNow(request), "No pushable entries in this view.");
  EXPECT_EQ(pushed.size(), 2U);
}

TEST_F(CalendarSyncView, NoSyncOrAFailingOneIsRefused)
{
  const CalendarRequest request{.span = CalendarSpan::week, .date = LocalDate{2026, 1, 14}};
  // A registry with no plugins at all.
  registry = std::make_unique<PluginRegistry>(
      PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, PluginHost{}},
      std::vector<PluginManifest>{});
  EXPECT_EQ(calendarSyncView(*registry, CalendarSpan::week, request.date), nullptr);
  // With no calendar sync, the view is null and the push fails with an error code instead of a
  // notice.
  EXPECT_EQ(pushNow(request).error().code, "noCalendarSync");

  registerSync({{"canPush", true}}, [](const Json&, PluginApi&) -> Result<Json> {
    throw std::runtime_error("The server is away");
  });
  // An exception thrown by the provider comes back as the error's message, not as a crash.
  EXPECT_EQ(pushNow(request).error().message, "The server is away");
}

} // namespace
} // namespace tallyhour
