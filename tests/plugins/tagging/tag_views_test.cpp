// The global tag filter and the tags' hues in the core's views, and the tags that new entries made
// from another one carry, with the real tagging plugin.
#include "plugins/tagging/tagging_plugin.hpp"

#include "core/calendar/calendar_actions.hpp"
#include "core/plugins/registry.hpp"
#include "core/tags/carry_tags.hpp"
#include "core/tags/entry_tag_view.hpp"
#include "core/tags/tag_filter_source.hpp"
#include "core/timesheet/timesheet_results.hpp"
#include "core/views/calendar_view.hpp"
#include "core/views/evaluation_panel_view.hpp"
#include "core/views/master_data_views.hpp"
#include "store_fixture.hpp"

namespace tallyhour::tagging {
namespace {

// One hour in milliseconds; every fixture entry lasts exactly this long, so each expected total
// below is a whole multiple of it.
constexpr Time viewHour = 3'600'000;
constexpr Time monday = 1'767'600'000'000; // 2026-01-05T08:00:00Z

// Website (p1) with e1 [B, A], e2 [B], e3 untagged, Internal (p2) with e4 [A]; all on Monday.
class TagViews : public tallyhour::testing::StoreFixture {
protected:
  // The store is loaded before the registry is built, and the tag settings go in through the
  // plugin's API only once the registry exists. The clock is set ten hours past the first start,
  // so all four entries, which end four hours after it, already lie in the past.
  void SetUp() override
  {
    StoreFixture::SetUp();
    clock.set(monday + 10 * viewHour);
    Json entries = Json::array();
    const std::vector<std::pair<std::string, std::string>> layout = {
        {"e1", "p1"}, {"e2", "p1"}, {"e3", "p1"}, {"e4", "p2"}};
    Time start = monday;
    // Each entry starts where the previous one ended: e1 at monday, e2 at monday + 1h, through e4
    // at monday + 3h, so the list order is also the order in time.
    for (const auto& [id, project] : layout) {
      entries.push_back({{"id", id}, {"projectId", project}, {"startTime", start}, {"durationMs", viewHour}});
      start += viewHour;
    }
    // Only p1 is given a colour; e3 is p1's untagged entry, and the first test expects its segment
    // to fall back to that colour.
    load(dumpJson(Json{{"selectedProjectId", "p1"},
                       {"projects", Json::parse(R"([{"id": "p1", "name": "Website", "color": "#ff0000"},
                                                    {"id": "p2", "name": "Internal"}])")},
                       {"entries", entries}}));
    std::vector<PluginManifest> plugins;
    plugins.push_back(taggingPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, {}}, std::move(plugins));
    // Z is archived, and e1's list names B before A; the hue and label checks below depend on that
    // order. e3 gets no assignment at all.
    ASSERT_TRUE((*registry->getPluginApi(pluginId))->setPluginSettings(Json::parse(R"({"schemaVersion": 2,
      "tags": [{"id": "A", "name": "Alpha", "hue": 40, "order": 0}, {"id": "B", "name": "Beta", "hue": 200, "order": 1},
               {"id": "Z", "name": "Old", "hue": 300, "order": 2, "archived": true}],
      "assignments": {"e1": ["B", "A"], "e2": ["B"], "e4": ["A"]}})")));
  }

  // Sets the global filter through the plugin call and fails the test unless the answer has ok
  // true; the views only see it through activeTagFilter.
  void filterBy(const Json& ids)
  {
    ASSERT_TRUE(registry->callEntryTagging("setFilterTagIds", {{"tagIds", ids}})["ok"].get<bool>());
  }

  // Reads the filter again on every call, so a filterBy between two calls changes the next week
  // view.
  Json week()
  {
    CalendarRequest request;
    request.date = LocalDate{2026, 1, 5};
    request.tags = activeTagFilter(*registry);
    return calendarWeekView(*store, i18n, clock.now(), request);
  }

  // Takes the string under key from each row in row order and skips rows where it is missing or
  // not a string.
  static std::vector<std::string> idsOf(const Json& rows, std::string_view key = "entryId")
  {
    std::vector<std::string> ids;
    for (const Json& row : rows)
      if (row.value(std::string(key), Json()).is_string())
        ids.push_back(row[std::string(key)]);
    return ids;
  }

  // Asks the plugin about one entry and keeps only the tag ids in the order returned; an entry
  // absent from the answer gives an empty array.
  Json tagsOf(std::string_view entryId)
  {
    const Json answer = registry->callEntryTagging("tagsForEntries", {{"entryIds", Json::array({entryId})}});
    return Json(idsOf(answer.value(std::string(entryId), Json::array()), "id"));
  }

  // Built in SetUp after the store is loaded; every helper dereferences it.
  std::unique_ptr<PluginRegistry> registry;
};

using Ids = std::vector<std::string>;

// Unfiltered, all four segments show and the week sums 4h. e1 takes B's hue 200 rather than A's 40
// because B is listed first in its assignment.
TEST_F(TagViews, TheCalendarShowsMatchingEntriesColouredByTheirFirstTag)
{
  Json view = week();
  EXPECT_EQ(idsOf(view["segments"]), (Ids{"e1", "e2", "e3", "e4"}));
  std::map<std::string, int> hues;
  for (const Json& segment : view["segments"])
    hues[segment["entryId"]] = segment["hue"];
  EXPECT_EQ(hues["e1"], 200); // B comes first
  EXPECT_EQ(hues["e4"], 40);
  EXPECT_EQ(hues["e3"], calendarHue("#ff0000")); // untagged: the project's colour
  EXPECT_EQ(view["totalMs"], 4 * viewHour);

  // Filter A keeps e1 [B, A] and e4 [A] and drops e2 (only B) and untagged e3, so 4h becomes 2h.
  filterBy(Json::array({"A"}));
  view = week();
  EXPECT_EQ(idsOf(view["segments"]), (Ids{"e1", "e4"}));
  EXPECT_EQ(view["totalMs"], 2 * viewHour);
  // The year view and the day details take the filter as an argument as well; the Monday counts
  // only the two matching hours in both.
  const Json year =
      calendarYearView(*store, i18n, clock.now(), 2026, Json::object(), activeTagFilter(*registry));
  EXPECT_EQ(year["days"]["2026-01-05"]["trackedMs"], 2 * viewHour);
  const Json details =
      calendarDayDetails(*store, i18n, LocalDate{2026, 1, 5}, Json::object(), activeTagFilter(*registry));
  EXPECT_EQ(details["trackedMs"], 2 * viewHour);
}

// p1 holds e1, e2 and e3 and p2 holds e4, giving 3h and 1h unfiltered. Filter B keeps e1 and e2
// only: p1 drops to 2h, and p2 must still come back as a row, now with 0, or the map would lack
// its key.
TEST_F(TagViews, ProjectTotalsCountMatchingEntriesOnly)
{
  const auto totals = [&] {
    std::map<std::string, Time> byProject;
    const Json view =
        mainView(*store, WorkspaceType::self_managed, projectRowsPage, activeTagFilter(*registry));
    for (const Json& row : view["projects"])
      byProject[row["project"]["id"]] = row["totalMs"];
    return byProject;
  };
  EXPECT_EQ(totals(), (std::map<std::string, Time>{{"p1", 3 * viewHour}, {"p2", viewHour}}));
  filterBy(Json::array({"B"}));
  EXPECT_EQ(totals(), (std::map<std::string, Time>{{"p1", 2 * viewHour}, {"p2", 0}}));
}

// The timer started here is an untagged live row. Filter A or B matches e1 and e2, 2h in all, and
// leaves the timer out of both the rows and the filtered sum. Rows come latest first, so e2
// (monday + 1h) precedes e1.
TEST_F(TagViews, TheEvaluationListsAndSumsMatchingEntriesWithoutTheUntaggedLiveRow)
{
  ASSERT_TRUE(store->startTimer({}));
  filterBy(Json::array({"A", "B"}));
  EvaluationFilters filters;
  filters.tags = activeTagFilter(*registry);
  const Json all = evaluationPanelView(*store, i18n, clock.now(), filters);
  EXPECT_EQ(idsOf(all["rows"]), (Ids{"e2", "e1"}));
  EXPECT_EQ(all["rowCount"], 2);
  EXPECT_EQ(all["summary"]["filteredMs"], 2 * viewHour);
  EXPECT_EQ(all["summary"]["projectTotalMs"], 2 * viewHour);
  EXPECT_FALSE(all["summary"]["filteredCountsTimer"].get<bool>());

  // Offset 1 skips e2, so only e1 is left although the limit allows five.
  const Json second = evaluationPanelView(*store, i18n, clock.now(), filters, {.offset = 1, .limit = 5});
  EXPECT_EQ(idsOf(second["rows"]), Ids{"e1"});
  // A range from e2 to e1 covers both matching rows; a range anchored on e3, which the filter
  // hides, yields no ids.
  EXPECT_EQ(evaluationRange(*store, clock.now(), filters, "e2", "e1")["entryIds"], Json::array({"e2", "e1"}));
  EXPECT_EQ(evaluationRange(*store, clock.now(), filters, "e3", "e3")["entryIds"], Json::array());
}

// Filter A matches e1 and e4; positions index the store's entry list and give e4 before e1. The
// last call passes no tag filter and so matches all four entries.
TEST_F(TagViews, TheTimesheetKeepsMatchingEntries)
{
  filterBy(Json::array({"A"}));
  TimesheetResults results;
  const Json filter = {{"period", "all"}};
  const auto matched =
      results.resultFor(store->state(), 1, Language::en, filter, clock.now(), activeTagFilter(*registry));
  std::vector<std::string> ids;
  for (const std::size_t position : matched->match.positions)
    ids.push_back(store->state().entries[position].id);
  EXPECT_EQ(ids, (Ids{"e4", "e1"}));
  EXPECT_EQ(matched->match.totalMs, 2 * viewHour);
  EXPECT_EQ(results.resultFor(store->state(), 2, Language::en, filter, clock.now())->match.positions.size(),
            4U);
}

// With schemaVersion raised to 3 the stored filter on A no longer narrows anything, and all four
// segments show again.
TEST_F(TagViews, ReadOnlyTagsDoNotNarrowAnything)
{
  filterBy(Json::array({"A"}));
  Json settings = (*registry->getPluginApi(pluginId))->getPluginSettings().value();
  settings["schemaVersion"] = 3;
  ASSERT_TRUE((*registry->getPluginApi(pluginId))->setPluginSettings(settings));
  EXPECT_EQ(idsOf(week()["segments"]), (Ids{"e1", "e2", "e3", "e4"}));
}

// setEntryTags would refuse archived Z, so Z is written into e1's list by editing the settings
// directly, giving [B, Z, A].
TEST_F(TagViews, FitTailsAndDuplicatesCarryTheSourcesTagsInOrder)
{
  // e1 carries [B, A]; archived Z is carried along too.
  ASSERT_TRUE(registry->callEntryTagging("setEntryTags", {{"entryId", "e1"}, {"tagIds", {"B", "A"}}})["ok"]
                  .get<bool>());
  Json settings = (*registry->getPluginApi(pluginId))->getPluginSettings().value();
  settings["assignments"]["e1"] = Json::array({"B", "Z", "A"});
  ASSERT_TRUE((*registry->getPluginApi(pluginId))->setPluginSettings(settings));

  // A new entry inside e1 splits it: the tail gets e1's tags.
  const auto inner =
      store->addEntry({.projectId = "p1", .startTime = monday + viewHour / 4, .durationMs = viewHour / 4});
  ASSERT_TRUE(inner);
  const auto fit = store->fitEntry(inner->id, std::nullopt);
  ASSERT_TRUE(fit);
  ASSERT_EQ(fit->created.size(), 1U);
  const FitTail& tail = fit->created.front();
  EXPECT_EQ(tail.sourceId, "e1");
  // The tail receives the source's whole list in its order, archived Z included.
  EXPECT_TRUE(carryEntryTags(*registry, tail.sourceId, std::array{tail.entry.id}));
  EXPECT_EQ(tagsOf(tail.entry.id), Json::array({"B", "Z", "A"}));
  // Only the created tail is passed to carryEntryTags, so the fitted entry stays untagged.
  EXPECT_EQ(tagsOf(inner->id), Json::array()) << "the fitted entry keeps its own (none)";

  // duplicateEntry copies e2 onto the next day; carrying its tags is a separate step.
  const auto copy = duplicateEntry(*store, i18n, "e2", DuplicateDay::next);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(carryEntryTags(*registry, "e2", std::array{copy->id}));
  EXPECT_EQ(tagsOf(copy->id), Json::array({"B"}));
  // The call still reports success, and e4 keeps its own [A].
  EXPECT_TRUE(carryEntryTags(*registry, "e3", std::array{std::string("e4")}));
  EXPECT_EQ(tagsOf("e4"), Json::array({"A"})) << "an untagged source gives nothing";
}

TEST_F(TagViews, EntrySlotsMenusAndTheFilterBar)
{
  // Each slot lists its entry's hues in assignment order with the names joined as its label;
  // untagged e3 gets no hues, a count of 0 and the "No tag" label.
  const Json slots = entryTagSlots(*registry, i18n, Ids{"e1", "e3"});
  EXPECT_EQ(slots["tagging"], Json({{"label", "Tagging"}, {"manager", true}, {"writable", true}}));
  EXPECT_EQ(slots["entries"][0],
            Json({{"entryId", "e1"}, {"hues", {200, 40}}, {"label", "Beta, Alpha"}, {"count", 2}}));
  EXPECT_EQ(slots["entries"][1],
            Json({{"entryId", "e3"}, {"hues", Json::array()}, {"label", "No tag"}, {"count", 0}}));

  // e2 is given [Z, B] directly, so the menu title names the archived tag first, in the entry's
  // own order.
  Json settings = (*registry->getPluginApi(pluginId))->getPluginSettings().value();
  settings["assignments"]["e2"] = Json::array({"Z", "B"});
  ASSERT_TRUE((*registry->getPluginApi(pluginId))->setPluginSettings(settings));
  const Json menu = entryTagMenu(*registry, i18n, Ids{"e2"});
  EXPECT_EQ(menu["title"], "Old, Beta");
  // The three items run A, B, Z by tag order; only B, which e2 holds, is checked among the first
  // two, and Z is marked archived in its label.
  ASSERT_EQ(menu["items"].size(), 3U);
  EXPECT_EQ(menu["items"][0],
            Json({{"tagId", "A"}, {"label", "Alpha"}, {"hue", 40}, {"checked", false}, {"archived", false}}));
  EXPECT_TRUE(menu["items"][1]["checked"].get<bool>());
  EXPECT_EQ(menu["items"][2]["label"], "Old (archived)");
  EXPECT_FALSE(menu["removeAll"]["disabled"].get<bool>());
  EXPECT_EQ(menu["manage"], "Manage tags");
  // removeAll is disabled for e3, which has no tags to remove.
  EXPECT_TRUE(entryTagMenu(*registry, i18n, Ids{"e3"})["removeAll"]["disabled"].get<bool>());

  // Titles for a selection: entries with no tags show the prompt, e1 with e4 shows "Alpha", and e1
  // passed twice shows the count form.
  const std::vector<std::pair<Ids, std::string>> titles = {
      {{"e3", "e4"}, "Select tags"}, {{"e1", "e4"}, "Alpha"}, {{"e1", "e1"}, "2 tags selected"}};
  for (const auto& [ids, title] : titles)
    EXPECT_EQ(entryTagMenu(*registry, i18n, ids)["title"], title);

  // Assigning archived Z is refused with a code and a readable message before anything is written.
  const Error refused = setEntryTag(*registry, i18n, Ids{"e3"}, "Z", true).error();
  EXPECT_EQ(refused.code, "archived-tag");
  EXPECT_EQ(refused.message, "Archived tags cannot be assigned again.");
  // B is appended after e4's A, and then removeEntryTags clears e4 completely.
  ASSERT_TRUE(setEntryTag(*registry, i18n, Ids{"e3", "e4"}, "B", true));
  EXPECT_EQ(tagsOf("e4"), Json::array({"A", "B"}));
  ASSERT_TRUE(removeEntryTags(*registry, i18n, Ids{"e4"}));
  EXPECT_EQ(tagsOf("e4"), Json::array());

  // With no filter set the bar is null; the filter keeps the order given, so Beta is the first
  // chip, and an archived tag cannot enter it.
  EXPECT_EQ(tagFilterBar(*registry, i18n), Json(nullptr));
  ASSERT_TRUE(setTagFilter(*registry, i18n, Json::array({"B", "A"})));
  const Json bar = tagFilterBar(*registry, i18n);
  EXPECT_EQ(bar["title"], "Tag filter active:");
  EXPECT_EQ(bar["chips"][0],
            Json({{"tagId", "B"}, {"name", "Beta"}, {"hue", 200}, {"removeLabel", "Remove filter “Beta”"}}));
  EXPECT_EQ(bar["resetLabel"], "Reset all");
  EXPECT_EQ(setTagFilter(*registry, i18n, Json::array({"Z"})).error().code, "archived-tag");
}

} // namespace
} // namespace tallyhour::tagging
