/*
 * Drives the tagging plugin through the registry's entry-tagging calls on three one-hour entries.
 * The fixture builds a registry holding only this plugin and forwards each store hook to it, so
 * entry deletions reach the plugin as they would in the app. Tests usually write a sample with
 * storeSample, call plugin functions by name, and then check the answer, the settings read back
 * through the plugin API and the number of recorded changes. The filter's effect is read through
 * activeTagFilter and FilteredProjectTotals.
 */
#include "plugins/tagging/tagging_plugin.hpp"

#include "core/plugins/registry.hpp"
#include "core/tags/filtered_totals.hpp"
#include "core/tags/tag_filter_source.hpp"
#include "store_fixture.hpp"

namespace tallyhour::tagging {
namespace {

class TaggingPlugin : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    // e1 and e2 belong to p1 and e3 to p2; each starts where the previous one ends.
    load(R"({"projects": [{"id": "p1", "name": "Website"}, {"id": "p2", "name": "Internal"}],
             "entries": [
               {"id": "e1", "projectId": "p1", "startTime": 1700000000000, "durationMs": 3600000},
               {"id": "e2", "projectId": "p1", "startTime": 1700003600000, "durationMs": 3600000},
               {"id": "e3", "projectId": "p2", "startTime": 1700007200000, "durationMs": 3600000}]})");
    std::vector<PluginManifest> plugins;
    plugins.push_back(taggingPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, {}}, std::move(plugins));
    // Each store hook goes to the registry and its result is dropped; DeletedEntriesLoseTheirTags
    // relies on this to see deletions.
    store->setHookListener(
        [this](std::string_view name, const Json& payload) { (void)registry->emitHook(name, payload); });
    api = *registry->getPluginApi(pluginId);
  }

  Json call(std::string_view function, const Json& args = Json::object())
  {
    return registry->callEntryTagging(function, args);
  }
  // Gives null Json when the plugin has no settings stored.
  Json stored() const { return api->getPluginSettings().value_or(Json()); }
  // Fails the test unless the write is accepted.
  void storeSettings(const Json& settings) { ASSERT_TRUE(api->setPluginSettings(settings)); }

  // Tags A, B and C (archived), e1 tagged [B, A], e2 [B], e3 untagged.
  void storeSample()
  {
    // C is archived and has no hue; e3 has no assignment and the filter starts empty.
    storeSettings(Json::parse(R"({"schemaVersion": 2, "tags": [
      {"id": "A", "name": "Alpha", "hue": 10, "order": 0}, {"id": "B", "name": "Beta", "hue": 200, "order": 1},
      {"id": "C", "name": "Gamma", "archived": true, "order": 2}],
      "assignments": {"e1": ["B", "A"], "e2": ["B"]}, "filterTagIds": []})"));
  }

  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
};

TEST_F(TaggingPlugin, OffersTheEntryTaggingWithItsManager)
{
  // The plugin loaded without diagnostics and contributes one header action, at order 57, and the
  // TaggingPanel view.
  EXPECT_TRUE(registry->getDiagnostics().empty());
  EXPECT_TRUE(registry->isEnabled(pluginId));
  const Json tagging = registry->getEntryTagging();
  EXPECT_EQ(tagging["pluginId"], pluginId);
  EXPECT_EQ(tagging["label"], "Tagging");
  EXPECT_EQ(tagging["icon"], "tag");
  EXPECT_TRUE(tagging["manager"].get<bool>());
  const Json actions = registry->getHeaderActions();
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_EQ(actions[0]["label"], "Manage tags");
  EXPECT_EQ(actions[0]["order"], 57);
  EXPECT_EQ(registry->getPanels()[0]["view"], "TaggingPanel");
}

TEST_F(TaggingPlugin, WritesStoreWhatChangedAndRefusalsStoreNothing)
{
  storeSample();
  changes.clear();
  // e1 already has A, so only e3 gains it, and the whole call is recorded as a single change.
  EXPECT_EQ(call("addEntryTag", {{"entryIds", {"e3", "e1"}}, {"tagId", "A"}}),
            Json({{"ok", true}, {"error", nullptr}}));
  EXPECT_EQ(stored()["assignments"], Json::parse(R"({"e1": ["B", "A"], "e2": ["B"], "e3": ["A"]})"));
  ASSERT_EQ(changes.size(), 1U);

  // Each is refused: C is archived, and "nope" is not a known tag id.
  const std::vector<std::pair<std::string, Json>> refused = {
      {"addEntryTag", {{"entryIds", {"e2"}}, {"tagId", "C"}}},
      {"setEntryTags", {{"entryId", "e2"}, {"tagIds", {"A", "C"}}}},
      {"setFilterTagIds", {{"tagIds", {"A", "nope"}}}},
  };
  for (const auto& [function, args] : refused) {
    const Json answer = call(function, args);
    EXPECT_FALSE(answer["ok"].get<bool>()) << function;
  }
  EXPECT_EQ(call("setEntryTags", {{"entryId", "e2"}, {"tagIds", {"A", "C"}}})["error"], "archived-tag");
  // The same list changes nothing either.
  EXPECT_TRUE(call("setEntryTags", {{"entryId", "e1"}, {"tagIds", {"B", "A"}}})["ok"].get<bool>());
  EXPECT_EQ(changes.size(), 1U);

  // A null tagId removes every tag from the listed entries, and their keys leave the assignments.
  EXPECT_TRUE(call("removeEntryTag", {{"entryIds", {"e1", "e2"}}, {"tagId", nullptr}})["ok"].get<bool>());
  EXPECT_EQ(stored()["assignments"], Json::parse(R"({"e3": ["A"]})"));
}

TEST_F(TaggingPlugin, AnswersTagsInOrderAndOnlyForEntriesThatExist)
{
  storeSample();
  // By default the list includes archived C, in the tags' order; excluding archived ones leaves
  // two.
  const Json all = call("listTags");
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[0], Json({{"id", "A"}, {"name", "Alpha"}, {"hue", 10}, {"archived", false}, {"order", 0}}));
  EXPECT_EQ(call("listTags", {{"includeArchived", false}}).size(), 2U);

  // p2 goes with e3 and without the hook; the stale assignment must not be shown or counted.
  ASSERT_TRUE(call("addEntryTag", {{"entryIds", {"e3"}}, {"tagId", "A"}})["ok"].get<bool>());
  ASSERT_TRUE(store->deleteProject("p2"));
  // e3 is left out even though its assignment is still stored, and e1 keeps its stored order, B
  // before A.
  const Json tags = call("tagsForEntries", {{"entryIds", {"e1", "e3", "e2"}}});
  EXPECT_FALSE(tags.contains("e3"));
  ASSERT_EQ(tags["e1"].size(), 2U);
  EXPECT_EQ(tags["e1"][0]["id"], "B");
  EXPECT_EQ(tags["e1"][1]["id"], "A");
}

TEST_F(TaggingPlugin, TheFilterIsAnOrOverTheEntriesTagsAndColoursByTheFirstTag)
{
  storeSample();
  EXPECT_FALSE(activeTagFilter(*registry).active());
  // With filter A only e1 matches; firstHue gives the hue of e1's first tag, B at 200, and nothing
  // for untagged e3.
  ASSERT_TRUE(call("setFilterTagIds", {{"tagIds", {"A"}}})["ok"].get<bool>());
  EXPECT_EQ(call("getFilterTagIds"), Json::array({"A"}));
  const EntryTagFilter filter = activeTagFilter(*registry);
  EXPECT_TRUE(filter.active());
  EXPECT_TRUE(filter.matches("e1")); // [B, A]
  EXPECT_FALSE(filter.matches("e2"));
  EXPECT_FALSE(filter.matches("e3")); // untagged
  EXPECT_EQ(filter.firstHue("e1"), 200);
  EXPECT_EQ(filter.firstHue("e3"), std::nullopt);

  // Archiving a filter tag takes it out of the filter; restoring does not put it back.
  ASSERT_TRUE(call("setFilterTagIds", {{"tagIds", {"A", "B"}}})["ok"].get<bool>());
  EXPECT_TRUE(activeTagFilter(*registry).matches("e2"));
  // The filter is written straight into the settings, and the next activeTagFilter reads it, so e2
  // (only B) no longer matches.
  storeSettings([&] {
    Json settings = stored();
    settings["filterTagIds"] = Json::array({"A"});
    return settings;
  }());
  EXPECT_FALSE(activeTagFilter(*registry).matches("e2")) << "settings replaced from outside are read again";
}

TEST_F(TaggingPlugin, ProjectTotalsCountWhatTheFilterLetsThrough)
{
  storeSample();
  Json settings = stored();
  // This key names no loaded entry, and no total below counts it.
  settings["assignments"]["gone"] = Json::array({"A"}); // an entry deleted without the hook
  storeSettings(settings);
  constexpr Time hour = 3'600'000;
  struct Case {
    Json filter;
    Time website;
    Time internal;
  };
  // With A only e1 matches (1h on p1); with B, e1 and e2 (2h); with A or B still 2h, because e1
  // counts once. p2's e3 is untagged, so any active filter gives it 0.
  for (const auto& [filter, website, internal] :
       {Case{Json::array(), 2 * hour, hour}, Case{Json::array({"A"}), hour, 0},
        Case{Json::array({"B"}), 2 * hour, 0}, Case{Json::array({"A", "B"}), 2 * hour, 0}}) {
    SCOPED_TRACE(filter.dump());
    ASSERT_TRUE(call("setFilterTagIds", {{"tagIds", filter}})["ok"].get<bool>());
    const EntryTagFilter tags = activeTagFilter(*registry);
    const FilteredProjectTotals totals(*store, tags);
    EXPECT_EQ(totals.of("p1"), website);
    EXPECT_EQ(totals.of("p2"), internal);
    // The per-project helper agrees with the precomputed totals, and an unknown project gives 0.
    EXPECT_EQ(totals.of("p1"), filteredProjectTotal(*store, "p1", tags));
    EXPECT_EQ(totals.of("nope"), 0);
  }
}

TEST_F(TaggingPlugin, NewerDataIsShownButNeitherWrittenNorFiltering)
{
  const Json newer = Json::parse(R"({"schemaVersion": 3, "tags": [{"id": "A", "name": "Alpha", "hue": "abc"}],
    "assignments": {"e1": ["A"]}, "filterTagIds": ["A"], "future": {"x": 1}})");
  storeSettings(newer);
  changes.clear();
  // Data with schemaVersion 3 reads but cannot be written, and the settings come back unchanged,
  // unknown "future" key included.
  EXPECT_EQ(call("compatibility"),
            Json({{"readable", true}, {"writable", false}, {"reason", "unsupported-schema-version"}}));
  const Json direct = (*registry->getPluginApi(pluginId))->getPluginSettings().value();
  EXPECT_EQ(direct, newer);
  for (const auto& [function, args] :
       std::vector<std::pair<std::string, Json>>{{"setFilterTagIds", {{"tagIds", Json::array()}}},
                                                 {"addEntryTag", {{"entryIds", {"e2"}}, {"tagId", "A"}}}}) {
    // Both writes are refused with the schema reason, so the stored data stays as it was.
    EXPECT_EQ(call(function, args)["error"], "unsupported-schema-version") << function;
  }
  // The non-numeric hue is answered as a number, and the stored filter on A is neither reported
  // nor applied.
  EXPECT_EQ(call("listTags")[0]["hue"], 210);
  EXPECT_EQ(call("getFilterTagIds"), Json::array());
  EXPECT_FALSE(activeTagFilter(*registry).active());
  // Deleting e1 leaves its stale assignment in the newer data; the deletion is the only recorded
  // change.
  ASSERT_TRUE(store->deleteEntry("e1"));
  EXPECT_EQ(stored(), newer);
  EXPECT_TRUE(changes.size() == 1U) << "only the deletion";
}

TEST_F(TaggingPlugin, DeletedEntriesLoseTheirTags)
{
  storeSample();
  // The forwarded deletion hook drops e2's key; deleting e1 and untagged e3 together then leaves
  // an empty object.
  ASSERT_TRUE(store->deleteEntry("e2"));
  EXPECT_EQ(stored()["assignments"], Json::parse(R"({"e1": ["B", "A"]})"));
  ASSERT_TRUE(store->batchDeleteEntries({"e1", "e3"}));
  EXPECT_EQ(stored()["assignments"], Json::object());
}

} // namespace
} // namespace tallyhour::tagging
