/*
 * Tests the per-plugin API object that a PluginRegistry hands out, over a store loaded with one
 * project and one customer. SetUp registers two manifests. It wires host callbacks that record
 * opened panels and calendar requests into vectors, so a test can check what reached the host. It
 * keeps the notes plugin's API in api for the tests to call. The tests check that reads and writes
 * are copied, that settings, records and switches are tied to the plugin id, that store refusals
 * pass through, and that groups without a host service refuse. A separate fixture runs the file
 * group against real Storage.
 */
#include "core/plugins/registry.hpp"

#include "storage_fixture.hpp"
#include "store_fixture.hpp"

namespace tallyhour {
namespace {

class PluginApiTest : public testing::StoreFixture {
protected:
  // The store has to exist and be loaded before the registry is built, because the registry's
  // context is given *store. So the base SetUp and load come first.
  void SetUp() override
  {
    StoreFixture::SetUp();
    load(R"({"projects": [{"id": "p1", "name": "Website", "hourlyRate": 80}],
             "customers": [{"id": "c1", "name": "ACME"}]})");
    // Notes declares panel main, which the openPanel test depends on. Other has no panels, is beta
    // and is off by its manifest, which the enabled checks and the plugin list expect.
    std::vector<PluginManifest> plugins;
    plugins.push_back(
        PluginManifest{{{"id", "tallyhour.notes"},
                        {"name", "Notes"},
                        {"version", "1.0.0"},
                        {"panels", {{{"id", "main"}, {"title", "Notes"}, {"view", "NotesPanel"}}}}},
                       {}});
    plugins.push_back(PluginManifest{{{"id", "tallyhour.other"},
                                      {"name", "Other"},
                                      {"version", "2.0.0"},
                                      {"stability", "beta"},
                                      {"enabledByDefault", false}},
                                     {}});
    // PluginHost slots are positional. Only the panel opener and the calendar callback are filled
    // here. The empty slots leave the file, workspace and invoice groups without their service,
    // which the refusal test relies on.
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{
            *store, clock, i18n, WorkspaceType::self_managed,
            PluginHost{
                {},
                [this](std::string_view pluginId, std::string_view panelId, const Json& params) {
                  // Each openPanel that reaches the host is stored as one {plugin, panel, params}
                  // object, so a refused call can be seen by the vector not growing.
                  opened.push_back(Json{{"plugin", pluginId}, {"panel", panelId}, {"params", params}});
                },
                {},
                {},
                [this](const std::vector<std::string>& entryIds) { calendarShown.push_back(entryIds); }}},
        std::move(plugins));
    // Dereferenced without a check, so SetUp relies on the notes manifest passing validation.
    api = *registry->getPluginApi("tallyhour.notes");
  }

  std::unique_ptr<PluginRegistry> registry;
  // Points into the registry, so it is only usable while registry is alive.
  PluginApi* api = nullptr;
  // Filled only by the panel opener callback above.
  std::vector<Json> opened;
  // One element per showEntriesInCalendar call that reached the host, holding the entry ids as
  // given.
  std::vector<std::vector<std::string>> calendarShown;
};

// Every object the API returns is a separate Json. Renaming the project, clearing the snapshot's
// customers and changing the company still leave store->state() equal to the copy taken first.
TEST_F(PluginApiTest, ObjectsAPluginReadsAndChangesAreItsOwnCopies)
{
  const WorkspaceState before = store->state();
  Json projects = api->getProjects();
  ASSERT_EQ(projects.size(), 1U);
  projects[0]["name"] = "Hijacked";
  projects[0]["hourlyRate"] = 0;
  Json snapshot = api->getStateSnapshot();
  snapshot["customers"].clear();
  Json company = api->getCompany();
  company["name"] = "Someone else";
  EXPECT_EQ(store->state(), before);
  // A second read still gives the stored name, so the edit to the first result never reached the
  // store.
  EXPECT_EQ(api->getProjects()[0]["name"], "Website");

  // What goes in is copied too: changing the plugin's object afterwards changes nothing stored.
  Json record = {{"id", "n1"}, {"text", "Call back"}};
  ASSERT_TRUE(api->putPluginRecord("notes", record));
  record["text"] = "changed";
  // The stored record keeps "Call back" although record was edited after the put.
  EXPECT_EQ((*store->getPluginData("tallyhour.notes", "notes"))[0]["text"], "Call back");
}

// Calls without a plugin id act on the calling plugin. Settings land under tallyhour.notes, and
// the other plugin reads its own settings as an empty object. setPluginEnabled with an explicit id
// switches another plugin.
TEST_F(PluginApiTest, OwnDataIsBoundToThePluginsId)
{
  ASSERT_TRUE(api->setPluginSettings(Json{{"pinned", true}}));
  EXPECT_EQ(*store->getPluginSettings("tallyhour.notes"), (Json{{"pinned", true}}));
  EXPECT_EQ(*registry->getPluginApi("tallyhour.other").value()->getPluginSettings(), Json::object());
  ASSERT_TRUE(api->putPluginRecord("notes", Json{{"id", "n1"}}));
  EXPECT_EQ(api->removePluginRecord("notes", "n1"), true);
  EXPECT_TRUE(api->isPluginEnabled());
  ASSERT_TRUE(api->setPluginEnabled(false));
  // Switching itself off through the API is seen by the registry at once.
  EXPECT_FALSE(registry->isEnabled("tallyhour.notes"));
  ASSERT_TRUE(api->setPluginEnabled("tallyhour.other", true));
  EXPECT_TRUE(registry->isEnabled("tallyhour.other"));
}

TEST_F(PluginApiTest, APluginAsksWhetherAnotherTakesPart)
{
  // Off by its manifest until switched on; a plugin nobody registered never takes part.
  EXPECT_FALSE(api->isPluginEnabled("tallyhour.other"));
  ASSERT_TRUE(api->setPluginEnabled("tallyhour.other", true));
  EXPECT_TRUE(api->isPluginEnabled("tallyhour.other"));
  EXPECT_FALSE(api->isPluginEnabled("tallyhour.unknown"));
  // The store accepts a switch for an id no manifest registered, yet the API still answers false.
  // So isPluginEnabled needs the plugin to be registered, not just a stored true.
  ASSERT_TRUE(store->setPluginEnabled("tallyhour.unknown", true));
  EXPECT_FALSE(api->isPluginEnabled("tallyhour.unknown"));
}

// Store operations return the stored record on success and the store's error code on refusal. A
// missing project gives projectNotFound for both update and activity listing.
TEST_F(PluginApiTest, StoreOperationsGiveTheStoresRecordsAndRefusals)
{
  const auto customer = api->updateCustomer("c1", Json{{"email", "a@b.test"}});
  ASSERT_TRUE(customer);
  EXPECT_EQ((*customer)["email"], "a@b.test");
  EXPECT_EQ(store->findCustomer("c1")->email, "a@b.test");
  EXPECT_EQ(api->updateProject("missing", Json{{"name", "x"}}).error().code, "projectNotFound");
  EXPECT_EQ(api->getProjectActivities("missing", false).error().code, "projectNotFound");
  const auto added = api->addProject("Shop");
  ASSERT_TRUE(added);
  EXPECT_EQ(api->getProjects().size(), 2U);
}

// Each group answers with its own message, for listing as well as writing, because this fixture's
// host supplies none of these services.
TEST_F(PluginApiTest, GroupsWithoutTheirServiceRefuseWithTheirText)
{
  EXPECT_EQ(api->files().put("a.txt", "x").error().message, "File API is not available");
  EXPECT_EQ(api->files().list("").error().message, "File API is not available");
  EXPECT_EQ(api->workspaces().list().error().message, "Workspace API is not available");
  EXPECT_EQ(api->workspaces().switchTo("w1").error().message, "Workspace API is not available");
  EXPECT_EQ(api->markInvoiceSent("i1").error().message, "Invoice API is not available");
  EXPECT_EQ(api->createInvoice("p1", nullptr).error().message, "Invoice API is not available");
}

// openPanel takes only a panel id. The plugin id reaching the host is always the caller's own, and
// params pass through unchanged.
TEST_F(PluginApiTest, PanelsOpenOnlyForThePluginItself)
{
  ASSERT_TRUE(api->app().openPanel("main", Json{{"link", "abc"}}));
  const Json expected = {{"plugin", "tallyhour.notes"}, {"panel", "main"}, {"params", {{"link", "abc"}}}};
  ASSERT_EQ(opened.size(), 1U);
  EXPECT_EQ(opened[0], expected);
  // A panel the plugin never declared is refused. The other plugin declares no panels, so it
  // cannot open notes' panel main either.
  EXPECT_FALSE(api->app().openPanel("elsewhere", Json::object()));
  EXPECT_FALSE(registry->getPluginApi("tallyhour.other").value()->app().openPanel("main", Json::object()));
  // Still one element: neither refusal reached the host callback.
  EXPECT_EQ(opened.size(), 1U);
}

// With the host's calendar callback set, the ids arrive as one list. A registry built with a
// default PluginHost has no callback and refuses with a message instead.
TEST_F(PluginApiTest, EntriesAreShownInTheCalendarOnlyWhereTheAppHasOne)
{
  ASSERT_TRUE(api->app().showEntriesInCalendar({"e1", "e2"}));
  EXPECT_EQ(calendarShown, (std::vector<std::vector<std::string>>{{"e1", "e2"}}));
  PluginRegistry bare(PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, PluginHost{}},
                      {PluginManifest{{{"id", "tallyhour.bare"}, {"name", "Bare"}, {"version", "1"}}, {}}});
  EXPECT_EQ(bare.getPluginApi("tallyhour.bare").value()->app().showEntriesInCalendar({"e1"}).error().message,
            "The calendar cannot be opened here");
}

// A manifest without stability is listed as stable. enabled reflects enabledByDefault, which is
// true for notes because its manifest leaves it out and false for other.
TEST_F(PluginApiTest, ThePluginListShowsEveryRegisteredPlugin)
{
  EXPECT_EQ(
      api->plugins().list(),
      Json::parse(
          R"([{"id": "tallyhour.notes", "name": "Notes", "version": "1.0.0", "stability": "stable", "enabled": true},
                            {"id": "tallyhour.other", "name": "Other", "version": "2.0.0", "stability": "beta", "enabled": false}])"));
}

// The file group on real storage: each plugin reaches only its own files.
class PluginApiFiles : public testing::StorageFixture {};

// Uses real Storage so that file names and per-plugin separation come from the file service
// itself.
TEST_F(PluginApiFiles, EachPluginKeepsItsOwnFiles)
{
  Storage storage(context());
  // Storage is initialised before the registry can hand out storage.files() through the host.
  ASSERT_TRUE(storage.initialise(StartMode::normal));
  auto store = makeStore(WorkspaceState{});
  std::vector<PluginManifest> plugins;
  for (const char* id : {"tallyhour.notes", "tallyhour.other"})
    plugins.push_back(PluginManifest{{{"id", id}, {"name", id}, {"version", "1"}}, {}});
  PluginRegistry registry(
      PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed,
                            PluginHost{{}, {}, {}, [&storage] { return storage.files(); }}},
      std::move(plugins));
  PluginApi& notes = **registry.getPluginApi("tallyhour.notes");
  PluginApi& other = **registry.getPluginApi("tallyhour.other");
  // Turns a read into one comparable value. A missing file yields std::nullopt, and a failed read
  // yields a text naming the error, so the test can tell "not there" from "refused".
  const auto read = [](PluginApi& api) {
    auto text = api.files().get("drafts/a.txt");
    return text ? *text : std::optional<std::string>("read failed: " + text.error().message);
  };

  ASSERT_TRUE(notes.files().put("drafts/a.txt", "first draft"));
  EXPECT_EQ(read(notes), "first draft");
  // The other plugin sees no file rather than an error, because each plugin has its own file
  // space.
  EXPECT_EQ(read(other), std::nullopt);
  const auto listed = notes.files().list("drafts/");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1U);
  // Listed names keep the path prefix, drafts/a.txt, not just a.txt.
  EXPECT_EQ((*listed)[0]["name"], "drafts/a.txt");
  EXPECT_EQ(*other.files().list(""), Json::array());
  // Removing a name the plugin does not have still succeeds, and notes' file is untouched.
  ASSERT_TRUE(other.files().remove("drafts/a.txt"));
  EXPECT_EQ(read(notes), "first draft");
  ASSERT_TRUE(notes.files().remove("drafts/a.txt"));
  EXPECT_EQ(read(notes), std::nullopt);
  // A name with a space is refused with the code file-name-invalid before anything is written.
  EXPECT_EQ(notes.files().put("no spaces", "x").error().code, "file-name-invalid");
}

} // namespace
} // namespace tallyhour
