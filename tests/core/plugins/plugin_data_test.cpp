/*
 * Tests the store's plugin area directly. The first test checks how plugin ids, collection names,
 * settings and record ids are validated. The others check how records are upserted and removed,
 * how settings and switches are stored per plugin, and how a state snapshot shares the plugin
 * parts yet keeps its old values when the store is written. Each refusal is checked by its exact
 * English message.
 */
#include "store_fixture.hpp"

namespace tallyhour {
namespace {

using StorePlugins = testing::StoreFixture;

// The language is set to German first, so matching English messages shows these refusals are not
// translated.
TEST_F(StorePlugins, DeveloperMistakesAreRefusedWithUntranslatedMessages)
{
  load("{}");
  i18n.setLanguage(Language::de);
  const Json record = {{"id", "r1"}};
  // Each case pairs a call returning Result<Json> with the message its refusal must carry. Calls
  // that return something else are wrapped with TRY so that any refusal still ends up as a Result.
  struct Case {
    std::function<Result<Json>()> operation;
    const char* message;
  };
  const Case cases[] = {
      {[&] { return store->getPluginSettings(""); }, "Plugin id is required"},
      {[&]() -> Result<Json> {
         // __proto__ is refused with the same message as an empty id.
         TRY(store->setPluginSettings("__proto__", Json::object()));
         return Json();
       },
       "Plugin id is required"},
      {[&]() -> Result<Json> {
         // Settings must be an object, so an array is refused even for a valid plugin id.
         TRY(store->setPluginSettings("tallyhour.mail", Json::array()));
         return Json();
       },
       "Plugin settings must be an object"},
      {[&] { return store->getPluginData("tallyhour.notes", "Notes"); },
       "Invalid plugin data collection: Notes"},
      {[&] { return store->setPluginData("tallyhour.notes", "notes", record); },
       "Plugin data must be an array"},
      {[&] {
         // An empty string id and a numeric id are both refused as "requires a string id".
         return store->putPluginRecord("tallyhour.notes", "notes", Json{{"id", ""}});
       },
       "Plugin record requires a string id"},
      {[&] {
         return store->putPluginRecord("tallyhour.notes", "notes", Json{{"id", 5}});
       },
       "Plugin record requires a string id"},
      {[&] { return store->putPluginRecord("tallyhour.notes", "9lives", record); },
       "Invalid plugin data collection: 9lives"},
  };
  // expectRefused comes from the fixture and yields the refusal, whose message is compared with
  // the table.
  for (const auto& c : cases)
    EXPECT_EQ(expectRefused(c.operation).message, c.message);
  // These two return no Json, so only their failure is checked. A 65-character collection name is
  // refused.
  EXPECT_FALSE(store->setPluginEnabled("", true));
  EXPECT_FALSE(store->removePluginRecord("x", std::string(65, 'a'), "r1"));
}

// putPluginRecord with an existing id replaces that record where it stands: a stays first with v
// 3. A new id c is appended at the end.
TEST_F(StorePlugins, RecordsAreReplacedInPlaceAndCopiesAreIndependent)
{
  load(
      R"({"plugins": {"data": {"tallyhour.notes": {"notes": [{"id": "a", "v": 1}, {"id": "b", "v": 2}]}}}})");
  ASSERT_TRUE(store->putPluginRecord("tallyhour.notes", "notes", Json{{"id", "a"}, {"v", 3}}));
  ASSERT_TRUE(store->putPluginRecord("tallyhour.notes", "notes", Json{{"id", "c"}}));
  auto notes = store->getPluginData("tallyhour.notes", "notes");
  ASSERT_TRUE(notes);
  EXPECT_EQ(*notes, Json::parse(R"([{"id": "a", "v": 3}, {"id": "b", "v": 2}, {"id": "c"}])"));
  (*notes)[0]["v"] = 99;
  EXPECT_EQ((*store->getPluginData("tallyhour.notes", "notes"))[0]["v"], 3);

  // The first remove returns true, and a repeat returns false because b is gone. The same
  // collection under another plugin id holds no b.
  EXPECT_EQ(store->removePluginRecord("tallyhour.notes", "notes", "b"), true);
  EXPECT_EQ(store->removePluginRecord("tallyhour.notes", "notes", "b"), false);
  EXPECT_EQ(store->removePluginRecord("tallyhour.other", "notes", "b"), false);
  // A plugin with no stored data reads as an empty array, not a refusal.
  EXPECT_EQ(*store->getPluginData("tallyhour.none", "notes"), Json::array());

  // setPluginData drops the element without an id and keeps one record per id. Tracing [x n1,
  // nope, x n2] gives [x n2], so the later duplicate wins.
  const auto stored = store->setPluginData(
      "tallyhour.notes", "notes", Json::parse(R"([{"id": "x", "n": 1}, {"nope": 1}, {"id": "x", "n": 2}])"));
  EXPECT_EQ(*stored, Json::parse(R"([{"id": "x", "n": 2}])"));
  // Every change notification raised by these writes lists only StateKey::plugins.
  for (const auto& change : changes)
    EXPECT_EQ(change.keys(), std::vector{StateKey::plugins});
}

// Settings read as an empty object before any write and are returned exactly as set, nested
// objects included.
TEST_F(StorePlugins, SettingsAndSwitchesAreStoredPerPlugin)
{
  load("{}");
  EXPECT_EQ(*store->getPluginSettings("tallyhour.mail"), Json::object());
  const Json settings =
      Json::parse(R"({"smtp": {"host": "mail.example.test", "port": 465}, "deviceSecrets": {"p": "s"}})");
  ASSERT_TRUE(store->setPluginSettings("tallyhour.mail", settings));
  EXPECT_EQ(*store->getPluginSettings("tallyhour.mail"), settings);
  ASSERT_TRUE(store->setPluginEnabled("tallyhour.mail", true));
  ASSERT_TRUE(store->setPluginEnabled("tallyhour.mail", true));
  EXPECT_EQ(*store->state().plugins.enabled, Json::parse(R"({"tallyhour.mail": true})"));
  // Two changes are the settings write and the first switch-on. The second identical switch-on
  // records none.
  EXPECT_EQ(changes.size(), 2u) << "switching on twice is one change";
}

// Copying the state shares the plugin settings and data objects (same addresses). Writes after the
// copy still leave the copy's values as they were, so the store replaces these parts instead of
// editing the shared ones.
TEST_F(StorePlugins, ASnapshotSharesThePluginPartsAndKeepsThemWhenTheStoreChanges)
{
  load(R"({"plugins": {"enabled": {"tallyhour.notes": true}, "settings": {"tallyhour.notes": {"sort": "new"}},
    "data": {"tallyhour.notes": {"notes": [{"id": "a"}]}}}})");
  const WorkspaceState snapshot = store->state();
  EXPECT_EQ(&*snapshot.plugins.settings, &*store->state().plugins.settings)
      << "a copy shares, it does not copy";
  EXPECT_EQ(&*snapshot.plugins.data, &*store->state().plugins.data);

  ASSERT_TRUE(store->setPluginSettings("tallyhour.notes", Json{{"sort", "old"}}));
  ASSERT_TRUE(store->setPluginEnabled("tallyhour.notes", false));
  ASSERT_TRUE(store->putPluginRecord("tallyhour.notes", "notes", Json{{"id", "b"}}));
  ASSERT_EQ(store->removePluginRecord("tallyhour.notes", "notes", "a"), true);

  EXPECT_EQ(*snapshot.plugins.settings, Json::parse(R"({"tallyhour.notes": {"sort": "new"}})"));
  EXPECT_EQ(*snapshot.plugins.enabled, Json::parse(R"({"tallyhour.notes": true})"));
  // The snapshot still holds only record a, although the store has since added b and removed a.
  EXPECT_EQ(snapshot.plugins.data->at("tallyhour.notes").at("notes").toVector(),
            (std::vector<Json>{Json{{"id", "a"}}}));
  EXPECT_EQ(*store->getPluginData("tallyhour.notes", "notes"), Json::parse(R"([{"id": "b"}])"));
  EXPECT_EQ(*store->getPluginSettings("tallyhour.notes"), Json::parse(R"({"sort": "old"})"));
}

} // namespace
} // namespace tallyhour
