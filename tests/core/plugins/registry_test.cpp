/*
 * Tests PluginRegistry: how it validates manifests and records diagnostics, how it applies enable
 * switches and workspace types, and the views it builds from enabled plugins. Those views are
 * header actions and widgets, panels, settings sections, help, commands, hooks, links, calendar
 * modes and sync, tagging, mail compose, workspace home and device secrets. Helpers build
 * manifests with one panel main and provider functions that answer a fixed value or throw.
 * registerPlugins rebuilds the registry on the same store, so stored switches carry over. Many
 * tests check that a throwing or failing plugin function is caught, noted as a diagnostic prefixed
 * with the plugin id, and replaced by a fallback value.
 */
#include "core/plugins/registry.hpp"

#include "core/plugins/deep_link.hpp"
#include "core/plugins/plugins_view.hpp"

#include "store_fixture.hpp"

#include <stdexcept>

namespace tallyhour {
namespace {

// A plugin with one panel `main` and whatever else a case adds to its manifest.
PluginManifest plugin(std::string id, Json extra = Json::object())
{
  // manifest.update(extra) overwrites top-level keys, so a case can replace name or panels (for
  // example to drop panel main) as well as add sections.
  Json manifest = {{"id", std::move(id)},
                   {"name", "Test plugin"},
                   {"version", "1.0.0"},
                   {"panels", {{{"id", "main"}, {"title", "Main"}, {"view", "TestPanel"}}}}};
  manifest.update(extra);
  return PluginManifest{std::move(manifest), {}};
}

// The action opens panel main with order 100 by default; the sorting tests pass a different order.
Json action(std::string id, double order = 100)
{
  return {{"id", std::move(id)}, {"label", "Open"}, {"icon", "note"}, {"panelId", "main"}, {"order", order}};
}

// A function of a provider that answers `answer` and remembers what it was asked.
ProviderFunction answering(Json answer, std::vector<Json>* asked = nullptr)
{
  // answer is copied into the lambda and returned on every call. asked may be null; when given, it
  // collects each call's args so a test can check what the registry passed in.
  return [answer = std::move(answer), asked](const Json& args, PluginApi&) -> Result<Json> {
    if (asked)
      asked->push_back(args);
    return answer;
  };
}

ProviderFunction throwing()
{
  // The exception text "offline" is what the tests later expect in diagnostics and push errors.
  return [](const Json&, PluginApi&) -> Result<Json> { throw std::runtime_error("offline"); };
}

// A plugin whose calendar sync can push and knows one entry.
PluginManifest syncProvider(std::string id)
{
  // The calendarSync manifest section is paired with code for three functions: availability,
  // statusForEntries and pushEntries.
  auto sync = plugin(std::move(id), {{"calendarSync", {{"label", "Push week"}}}});
  sync.code.calendarSync = {{"availability", answering({{"canPush", true}})},
                            {"statusForEntries", answering({{"e1", "synced"}})},
                            {"pushEntries", answering({{"pushed", 1}})}};
  return sync;
}

// A plugin whose tagging keeps one tag and accepts every write.
PluginManifest taggingProvider(std::string id)
{
  auto tagging = plugin(std::move(id), {{"entryTagging", {{"label", "Tags"}}}});
  // Fills every function named in entryTaggingFunctions with an ok answer, then overrides listTags
  // with one tag. Later assignments replace single functions for failure cases.
  for (const std::string_view name : entryTaggingFunctions)
    tagging.code.entryTagging[std::string(name)] = answering({{"ok", true}});
  tagging.code.entryTagging["listTags"] = answering(Json::array({{{"id", "t1"}, {"name", "Urgent"}}}));
  return tagging;
}

class PluginRegistryTest : public testing::StoreFixture {
protected:
  // Loads the default one-project store only when no store exists yet, so a test may call load
  // first or register several times. Each call replaces registry, and with it the earlier
  // diagnostics.
  PluginRegistry& registerPlugins(std::vector<PluginManifest> plugins,
                                  WorkspaceType type = WorkspaceType::self_managed)
  {
    if (!store)
      load(R"({"projects": [{"id": "p1", "name": "Website"}]})");
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{
            *store, clock, i18n, type,
            PluginHost{{},
                       [this](std::string_view pluginId, std::string_view panelId, const Json&) {
                         // Clicks that open a panel are recorded as pluginId:panelId.
                         opened.push_back(std::string(pluginId) + ":" + std::string(panelId));
                       },
                       {},
                       {}}},
        std::move(plugins));
    return *registry;
  }

  // Formats each diagnostic as "pluginId: message", the form the expected lists use.
  std::vector<std::string> diagnosticMessages() const
  {
    std::vector<std::string> messages;
    for (const auto& diagnostic : registry->getDiagnostics())
      messages.push_back(diagnostic.pluginId + ": " + diagnostic.message);
    return messages;
  }

  // The push's answer, from a sync that answers at once.
  Result<Json> pushNow(const Json& entryIds)
  {
    std::optional<Result<Json>> pushed;
    registry->calendarSyncPush(entryIds, [&](Result<Json> answer) { pushed = std::move(answer); });
    EXPECT_TRUE(pushed.has_value());
    return pushed.value_or(fail("no answer"));
  }

  std::unique_ptr<PluginRegistry> registry;
  std::vector<std::string> opened;
};

// Each manifest is registered alone. It must leave no registered plugin and exactly one
// diagnostic. "unknown" is the prefix when no id can be read.
TEST_F(PluginRegistryTest, InvalidManifestsAreSkippedWithTheirDeveloperText)
{
  struct Case {
    PluginManifest manifest;
    const char* diagnostic;
  };
  // This action has neither panelId nor onClick. It is checked after the loop, once it has been
  // given an onClick.
  auto clickOnly =
      plugin("tallyhour.click", {{"headerActions", {{{"id", "go"}, {"label", "Go"}, {"icon", "play"}}}}});
  std::vector<Case> cases;
  // A manifest that is not an object is refused before its id can be read.
  cases.push_back({PluginManifest{Json::array(), {}}, "unknown: Plugin manifest must be an object"});
  cases.push_back({PluginManifest{Json{{"name", "x"}}, {}}, "unknown: Plugin id is required"});
  cases.push_back({PluginManifest{Json{{"id", "tallyhour.a"}, {"version", "1"}}, {}},
                   "tallyhour.a: Plugin tallyhour.a requires a name"});
  // A nameKey counts in place of a name, so the next missing field, version, is the one reported.
  cases.push_back({PluginManifest{Json{{"id", "tallyhour.b"}, {"nameKey", "plugins.b.name"}}, {}},
                   "tallyhour.b: Plugin tallyhour.b requires a version"});
  cases.push_back(
      {plugin("tallyhour.c", {{"headerActions", {{{"id", "x"}, {"label", "X"}, {"panelId", "main"}}}}}),
       "tallyhour.c: Header action x requires an icon"});
  cases.push_back(
      {plugin("tallyhour.d", {{"headerActions", {{{"id", "x"}, {"label", "X"}, {"icon", "note"}}}}}),
       "tallyhour.d: Header action x requires onClick or panelId"});
  // The action keeps panel main while panels is replaced with only other, so the reference fails.
  cases.push_back(
      {plugin("tallyhour.e", {{"headerActions", {action("open")}},
                              {"panels", {{{"id", "other"}, {"title", "Other"}, {"view", "V"}}}}}),
       "tallyhour.e: Action open references unknown panel main"});
  cases.push_back({plugin("tallyhour.f", {{"panels", {{{"id", "main"}, {"title", "Main"}}}}}),
                   "tallyhour.f: Panel main requires a component"});
  cases.push_back(
      {plugin("tallyhour.g", {{"settingsSections", {{{"id", "s"}, {"label", "S"}, {"view", "V"}}}}}),
       "tallyhour.g: Settings section s requires an icon"});
  // An empty workspaceTypes list is refused, and the message lists the three accepted types.
  cases.push_back({plugin("tallyhour.h", {{"workspaceTypes", Json::array()}}),
                   "tallyhour.h: Plugin tallyhour.h workspaceTypes must list self_managed, team_member, "
                   "team_manager"});
  cases.push_back({plugin("tallyhour.i", {{"headerActions", {action("open"), action("open")}}}),
                   "tallyhour.i: Duplicate header action id: open"});
  cases.push_back(
      {plugin("tallyhour.j", {{"entryPanelActions", {action("row")}},
                              {"panels", {{{"id", "other"}, {"title", "Other"}, {"view", "V"}}}}}),
       "tallyhour.j: Action row references unknown panel main"});
  cases.push_back({plugin("tallyhour.k", {{"calendarModes", {{{"id", "busy"}, {"label", "Busy"}}}}}),
                   "tallyhour.k: Calendar mode busy requires items"});
  cases.push_back({plugin("tallyhour.l", {{"calendarSync", {{"label", "Push"}}}}),
                   "tallyhour.l: calendarSync requires availability"});
  // A sync provider that is otherwise valid is refused when its pull names a panel it does not
  // declare.
  auto pullElsewhere = syncProvider("tallyhour.m");
  pullElsewhere.manifest["calendarSync"]["pull"] = {{"panelId", "missing"}};
  cases.push_back({std::move(pullElsewhere), "tallyhour.m: calendarSync.pull.panelId must name a panel"});
  cases.push_back({plugin("tallyhour.n", {{"mailCompose", {{"panelId", "compose"}}}}),
                   "tallyhour.n: mailCompose.panelId must reference a panel"});
  cases.push_back({plugin("tallyhour.o", {{"entryTagging", {{"label", "Tags"}}}}),
                   "tallyhour.o: entryTagging requires listTags"});
  const Json widget = {{"id", "clock"}, {"view", "ClockWidget"}};
  cases.push_back({plugin("tallyhour.p", {{"headerWidgets", {{{"id", "clock"}}}}}),
                   "tallyhour.p: Header widget clock requires a component"});
  cases.push_back({plugin("tallyhour.q", {{"headerWidgets", {widget, widget}}}),
                   "tallyhour.q: Duplicate header widget id: clock"});
  cases.push_back(
      {plugin("tallyhour.r", {{"headerWidgets", {{{"id", "clock"}, {"view", "W"}, {"panelId", "x"}}}}}),
       "tallyhour.r: Header widget clock references unknown panel x"});
  cases.push_back({plugin("tallyhour.s",
                          {{"headerWidgets", {{{"id", "clock"}, {"view", "W"}, {"placement", "footer"}}}}}),
                   "tallyhour.s: Header widget clock placement must be beside-logo or panel-edge"});
  cases.push_back({plugin("tallyhour.t", {{"help", {{{"id", "intro"}, {"body", "How it works"}}}}}),
                   "tallyhour.t: Help entry intro requires a title"});
  cases.push_back({plugin("tallyhour.u", {{"help", {{{"id", "intro"}, {"titleKey", "plugins.u.intro"}}}}}),
                   "tallyhour.u: Help entry intro requires a body"});
  // The declared id and the prefixed one name the same entry.
  cases.push_back({plugin("tallyhour.v", {{"help",
                                           {{{"id", "intro"}, {"title", "A"}, {"body", "B"}},
                                            {{"id", "tallyhour.v.intro"}, {"title", "A"}, {"body", "B"}}}}}),
                   "tallyhour.v: Duplicate help entry id: tallyhour.v.intro"});
  cases.push_back({plugin("tallyhour.w", {{"workspaceHome", {{"workspaceTypes", {"team_manager"}}}}}),
                   "tallyhour.w: workspaceHome requires a component"});
  // An empty list, an unknown type and a string instead of a list are each refused the same way.
  for (const Json& types : {Json::array(), Json::array({"team_lead"}), Json("team_manager")}) {
    cases.push_back(
        {plugin("tallyhour.x", {{"workspaceHome", {{"view", "Home"}, {"workspaceTypes", types}}}}),
         "tallyhour.x: workspaceHome.workspaceTypes must list self_managed, team_member, "
         "team_manager"});
  }
  // c.manifest is moved out, so this loop runs the cases only once.
  for (auto& c : cases) {
    SCOPED_TRACE(c.diagnostic);
    registerPlugins({std::move(c.manifest)});
    EXPECT_EQ(registry->getPlugins(), Json::array());
    EXPECT_EQ(diagnosticMessages(), std::vector<std::string>{c.diagnostic});
  }
  // With its onClick the same action is valid.
  clickOnly.code.headerActions["go"].onClick = [](PluginApi&) -> Result<Json> { return nullptr; };
  registerPlugins({std::move(clickOnly)});
  EXPECT_TRUE(registry->getDiagnostics().empty());
  EXPECT_EQ(registry->getHeaderActions().size(), 1U);
}

// One action with an unknown panel keeps the whole plugin out, including its valid action ok. The
// other plugin is still registered.
TEST_F(PluginRegistryTest, AnActionNamingAnUnknownPanelKeepsItsWholePluginOut)
{
  auto broken =
      plugin("tallyhour.broken",
             {{"headerActions",
               {action("ok"), {{"id", "bad"}, {"label", "Bad"}, {"icon", "note"}, {"panelId", "missing"}}}}});
  registerPlugins({std::move(broken), plugin("tallyhour.fine", {{"headerActions", {action("open")}}})});
  EXPECT_FALSE(registry->isRegistered("tallyhour.broken"));
  const Json actions = registry->getHeaderActions();
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_EQ(actions[0]["key"], "tallyhour.fine:open");
  EXPECT_EQ(diagnosticMessages(),
            std::vector<std::string>{"tallyhour.broken: Action bad references unknown panel missing"});
  // The diagnostic's time comes from the fixture clock.
  EXPECT_EQ(registry->getDiagnostics()[0].at, clock.now());
}

// The first manifest with an id is kept and the later one is refused with a diagnostic, so the
// name stays First.
TEST_F(PluginRegistryTest, TheSecondPluginWithAnIdIsSkipped)
{
  auto first = plugin("tallyhour.same", {{"name", "First"}});
  auto second = plugin("tallyhour.same", {{"name", "Second"}});
  registerPlugins({std::move(first), std::move(second)});
  const Json plugins = registry->getPlugins();
  ASSERT_EQ(plugins.size(), 1U);
  EXPECT_EQ(plugins[0]["name"], "First");
  EXPECT_EQ(diagnosticMessages(),
            std::vector<std::string>{"tallyhour.same: Duplicate plugin id: tallyhour.same"});
}

// enabledByDefault false hides the plugin's header action until switched on. switchPlugin answers
// with a user message and writes the switch into the store's enabled map.
TEST_F(PluginRegistryTest, TheStoredSwitchWinsOverTheDefault)
{
  registerPlugins(
      {plugin("tallyhour.off", {{"enabledByDefault", false}, {"headerActions", {action("open")}}}),
       plugin("tallyhour.on", {{"headerActions", {action("open")}}})});
  EXPECT_FALSE(registry->isEnabled("tallyhour.off"));
  EXPECT_TRUE(registry->isEnabled("tallyhour.on"));
  EXPECT_EQ(registry->getHeaderActions().size(), 1U);

  EXPECT_EQ(registry->switchPlugin("tallyhour.off", true), "Plugin enabled.");
  EXPECT_EQ(registry->switchPlugin("tallyhour.on", false), "Plugin disabled.");
  EXPECT_TRUE(registry->isEnabled("tallyhour.off"));
  EXPECT_FALSE(registry->isEnabled("tallyhour.on"));
  const Json actions = registry->getHeaderActions();
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_EQ(actions[0]["pluginId"], "tallyhour.off");
  EXPECT_EQ((*store->state().plugins.enabled)["tallyhour.off"], true);
}

// A plugin whose workspaceTypes omit the current type is left out of getPlugins and its actions,
// and switching it on is refused. Rebuilding for self_managed shows both actions.
TEST_F(PluginRegistryTest, PluginsExistOnlyInTheirWorkspaceTypes)
{
  const auto plugins = [] {
    std::vector<PluginManifest> list;
    list.push_back(
        plugin("tallyhour.solo", {{"workspaceTypes", {"self_managed"}}, {"headerActions", {action("a")}}}));
    list.push_back(plugin("tallyhour.all", {{"headerActions", {action("a")}}}));
    return list;
  };
  registerPlugins(plugins(), WorkspaceType::team_member);
  EXPECT_FALSE(registry->isAvailable("tallyhour.solo"));
  ASSERT_EQ(registry->getPlugins().size(), 1U);
  EXPECT_EQ(registry->getPlugins()[0]["id"], "tallyhour.all");
  EXPECT_EQ(registry->getHeaderActions().size(), 1U);
  EXPECT_FALSE(registry->switchPlugin("tallyhour.solo", true));
  registerPlugins(plugins(), WorkspaceType::self_managed);
  EXPECT_EQ(registry->getHeaderActions().size(), 2U);
}

// Sorted by order, then plugin id, then action id. first (order 10) leads; at order 100, a:y comes
// before b:a and b:z; late (order 200) ends the list.
TEST_F(PluginRegistryTest, HeaderActionsAreSortedByOrderThenPluginIdThenActionId)
{
  registerPlugins(
      {plugin("tallyhour.b", {{"headerActions", {action("z"), action("a"), action("first", 10)}}}),
       plugin("tallyhour.a", {{"headerActions", {action("y"), action("late", 200)}}})});
  std::vector<std::string> keys;
  for (const Json& entry : registry->getHeaderActions())
    keys.push_back(entry["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"tallyhour.b:first", "tallyhour.a:y", "tallyhour.b:a",
                                            "tallyhour.b:z", "tallyhour.a:late"}));
}

// With no projects, actions are listed but disabled with a reason. A click is refused and no panel
// opens.
TEST_F(PluginRegistryTest, HeaderActionsAreDisabledWhileThereAreNoProjects)
{
  load("{}");
  registerPlugins({plugin("tallyhour.a", {{"headerActions", {action("open")}}})});
  const Json actions = registry->getHeaderActions();
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_EQ(actions[0]["disabled"], true);
  EXPECT_EQ(actions[0]["disabledReason"], "Create a project first to use this section.");
  EXPECT_FALSE(registry->clickHeaderAction("tallyhour.a", "open"));
  EXPECT_TRUE(opened.empty());
}

// A visible set to false and a devOnly action are left out, so two remain. Both have order 100, so
// broken sorts before fine by id.
TEST_F(PluginRegistryTest, LiveActionStateIsReadNowAndFailuresFallBackSafely)
{
  auto live =
      plugin("tallyhour.live",
             {{"headerActions",
               {action("fine"),
                action("broken"),
                {{"id", "hidden"}, {"label", "H"}, {"icon", "x"}, {"panelId", "main"}, {"visible", false}},
                {{"id", "dev"}, {"label", "D"}, {"icon", "x"}, {"panelId", "main"}, {"devOnly", true}}}}});
  int badge = 3;
  // badge is captured by reference. The test changes it later to show the value is read on each
  // getHeaderActions call.
  live.code.headerActions["fine"].badge = [&](PluginApi&) -> Result<Json> { return badge; };
  live.code.headerActions["fine"].active = [](PluginApi&) -> Result<bool> { return true; };
  live.code.headerActions["broken"].visible = [](PluginApi&) -> Result<bool> {
    throw std::runtime_error("no view");
  };
  live.code.headerActions["broken"].disabled = [](PluginApi&) -> Result<bool> {
    return fail("nope", "not ready");
  };
  registerPlugins({std::move(live)});
  Json actions = registry->getHeaderActions();
  ASSERT_EQ(actions.size(), 2U);
  EXPECT_EQ(actions[0]["id"], "broken");
  // A throwing visible keeps the action shown, and a failing disabled leaves it enabled. Both
  // failures become diagnostics.
  EXPECT_EQ(actions[0]["disabled"], false);
  EXPECT_EQ(actions[0]["helpId"], "plugin.tallyhour.live.broken");
  EXPECT_EQ(actions[1]["badge"], 3);
  EXPECT_EQ(actions[1]["active"], true);
  badge = 4;
  EXPECT_EQ(registry->getHeaderActions()[1]["badge"], 4);
  EXPECT_EQ(diagnosticMessages()[0], "tallyhour.live: Header action broken visible failed: no view");
  EXPECT_EQ(diagnosticMessages()[1], "tallyhour.live: Header action broken disabled failed: not ready");
}

// A click on an action with panelId opens its panel through the host, and one with onClick runs
// the handler.
TEST_F(PluginRegistryTest, ClicksOpenThePanelOrRunTheHandlerAndReportItsFailure)
{
  auto clicky = plugin("tallyhour.click", {{"headerActions",
                                            {action("open"),
                                             {{"id", "run"}, {"label", "Run"}, {"icon", "play"}},
                                             {{"id", "fail"}, {"label", "Fail"}, {"icon", "play"}}}}});
  int runs = 0;
  clicky.code.headerActions["run"].onClick = [&](PluginApi&) -> Result<Json> {
    ++runs;
    return nullptr;
  };
  clicky.code.headerActions["fail"].onClick = [](PluginApi&) -> Result<Json> {
    throw std::runtime_error("");
  };
  registerPlugins({std::move(clicky)});
  EXPECT_TRUE(registry->clickHeaderAction("tallyhour.click", "open"));
  EXPECT_EQ(opened, std::vector<std::string>{"tallyhour.click:main"});
  EXPECT_TRUE(registry->clickHeaderAction("tallyhour.click", "run"));
  EXPECT_EQ(runs, 1);
  // A throwing handler gives the generic "Plugin action failed". The diagnostic carries the
  // exception's empty text.
  EXPECT_EQ(registry->clickHeaderAction("tallyhour.click", "fail").error().message, "Plugin action failed");
  EXPECT_EQ(diagnosticMessages(), std::vector<std::string>{"tallyhour.click: Header action fail failed: "});
  EXPECT_FALSE(registry->clickHeaderAction("tallyhour.click", "unknown"));
}

// Handlers run in registration order. A throw or a failure yields null in the results and a
// diagnostic, and the next handler still runs. The switched-off plugin's handler is never called.
TEST_F(PluginRegistryTest, AFailingHookDoesNotStopTheNextHandler)
{
  std::vector<std::string> calls;
  const auto recorder = [&](std::string name) {
    // Records the hook name, the event's type and the caller's id, showing that type is added to
    // the event and that the API passed in is the handler's own plugin's.
    return [&calls, name](const Json& event, PluginApi& api) -> Result<Json> {
      calls.push_back(name + " " + event.at("type").get<std::string>() + " " + api.pluginId());
      return Json(name);
    };
  };
  auto throwing = plugin("tallyhour.a");
  throwing.code.hooks["entry:created"] = [&](const Json&, PluginApi&) -> Result<Json> {
    calls.emplace_back("throwing");
    throw std::runtime_error("boom");
  };
  auto failing = plugin("tallyhour.b");
  failing.code.hooks["entry:created"] = [&](const Json&, PluginApi&) -> Result<Json> {
    calls.emplace_back("failing");
    return fail("hookFailed", "no disk");
  };
  auto recording = plugin("tallyhour.c");
  recording.code.hooks["entry:created"] = recorder("c");
  recording.code.hooks["made:up"] = recorder("never");
  auto off = plugin("tallyhour.d", {{"enabledByDefault", false}});
  off.code.hooks["entry:created"] = recorder("off");
  registerPlugins({std::move(throwing), std::move(failing), std::move(recording), std::move(off)});

  const auto results = registry->emitHook("entry:created", Json{{"entry", {{"id", "e1"}}}});
  EXPECT_EQ(calls, (std::vector<std::string>{"throwing", "failing", "c entry:created tallyhour.c"}));
  EXPECT_EQ(results, (std::vector<Json>{nullptr, nullptr, "c"}));
  EXPECT_EQ(diagnosticMessages(),
            (std::vector<std::string>{"tallyhour.a: Hook entry:created failed: boom",
                                      "tallyhour.b: Hook entry:created failed: no disk"}));
  // No results come back for made:up although a handler is registered under that name.
  EXPECT_TRUE(registry->emitHook("made:up", Json::object()).empty());
  calls.clear();
  // The third argument limits the call to that one plugin's handler.
  EXPECT_EQ(registry->emitHook("entry:created", Json::object(), "tallyhour.c"), std::vector<Json>{"c"});
  EXPECT_EQ(calls, std::vector<std::string>{"c entry:created tallyhour.c"});
}

// The store's hook listener forwards store events to emitHook, so changes made through one
// plugin's API reach the other plugin's hooks.
TEST_F(PluginRegistryTest, ChangesThroughThePluginApiSendTheirHooks)
{
  std::vector<Json> seen;
  auto listening = plugin("tallyhour.a");
  for (const char* name : {"project:created", "project:updated", "project:deleted", "customer:changed",
                           "activity:changed", "settings:changed"}) {
    listening.code.hooks[name] = [&](const Json& event, PluginApi&) -> Result<Json> {
      Json kept = event;
      // at carries the clock time, so it is removed before comparing events.
      kept.erase("at");
      seen.push_back(std::move(kept));
      return nullptr;
    };
  }
  auto acting = plugin("tallyhour.b");
  registerPlugins({std::move(listening), std::move(acting)});
  store->setHookListener(
      [&](std::string_view name, const Json& payload) { (void)registry->emitHook(name, payload); });
  PluginApi& api = **registry->getPluginApi("tallyhour.b");

  const auto project = api.addProject("Shop");
  ASSERT_TRUE(project.has_value());
  const std::string projectId = project->at("id");
  ASSERT_TRUE(api.updateProject(projectId, {{"name", "Shop 2"}}));
  const auto customer = api.addCustomer({.name = "Acme"});
  ASSERT_TRUE(customer.has_value());
  ASSERT_TRUE(api.deleteCustomer(customer->at("id").get<std::string>()));
  const auto activity = api.addActivity("p1", "Design", std::nullopt, nullptr);
  ASSERT_TRUE(activity.has_value());
  ASSERT_TRUE(api.archiveActivity(activity->at("id").get<std::string>()));
  (void)api.saveSettings({{"idleNudgeMinutes", 30}});
  ASSERT_TRUE(api.deleteProject(projectId));
  // A refused change sends nothing.
  const auto refused = api.updateProject("nope", {{"name", "x"}});
  EXPECT_EQ(refused.error().code, "projectNotFound");

  std::vector<std::string> types;
  for (const Json& event : seen)
    types.push_back(event.at("type"));
  // Creating and deleting a customer both arrive as customer:changed, told apart by action;
  // activity create and archive likewise.
  EXPECT_EQ(types, (std::vector<std::string>{"project:created", "project:updated", "customer:changed",
                                             "customer:changed", "activity:changed", "activity:changed",
                                             "settings:changed", "project:deleted"}));
  EXPECT_EQ(seen[0]["project"]["name"], "Shop");
  EXPECT_EQ(seen[1]["changes"], (Json{{"name", "Shop 2"}}));
  EXPECT_EQ(seen[2]["action"], "created");
  EXPECT_EQ(seen[3]["action"], "deleted");
  EXPECT_EQ(seen[3]["customer"]["id"], customer->at("id"));
  EXPECT_EQ(seen[4]["action"], "created");
  EXPECT_EQ(seen[5]["action"], "archived");
  EXPECT_TRUE(seen[6].contains("settings"));
  EXPECT_EQ(seen[7]["projectId"], projectId);
}

// The handler answers project:updated by updating the project again, which would trigger itself
// again. The store stops the chain after maxHookDepth handler calls.
TEST_F(PluginRegistryTest, HookHandlersThatChangeWhatTheyHearDoNotGoOnWithoutEnd)
{
  int calls = 0;
  auto echoing = plugin("tallyhour.a");
  echoing.code.hooks["project:updated"] = [&](const Json& event, PluginApi& api) -> Result<Json> {
    ++calls;
    const std::string id = event.at("project").at("id");
    return api.updateProject(id, {{"name", "Renamed " + std::to_string(calls)}});
  };
  registerPlugins({std::move(echoing)});
  store->setHookListener(
      [&](std::string_view name, const Json& payload) { (void)registry->emitHook(name, payload); });

  ASSERT_TRUE((*registry->getPluginApi("tallyhour.a"))->updateProject("p1", {{"name", "Start"}}));
  // With depth N the name ends as "Renamed N", the last rename allowed.
  EXPECT_EQ(calls, WorkspaceStore::maxHookDepth);
  EXPECT_EQ(store->state().projects[0].name, "Renamed " + std::to_string(WorkspaceStore::maxHookDepth));
  // The chain is over: the next change is heard again.
  ASSERT_TRUE(store->updateProject("p1", {{"name", "Again"}}));
  // A fresh change starts a new chain of N calls, so the total becomes 2N.
  EXPECT_EQ(calls, 2 * WorkspaceStore::maxHookDepth);
}

// Both a and b declare team-join, and a, declared first, answers. sync-now comes only from a
// plugin that is switched off, so it is found with enabled false. A bad key and a link to an
// unknown panel become diagnostics.
TEST_F(PluginRegistryTest, LinksLeadToTheFirstPluginDeclaringThemOnOrOff)
{
  const auto link = [](std::string key, std::string panel = "main") {
    return Json{{"links", {{{"key", std::move(key)}, {"panelId", std::move(panel)}}}}};
  };
  registerPlugins(
      {plugin("tallyhour.a", link("team-join")),
       plugin("tallyhour.b", {{"enabledByDefault", false}, {"links", link("team-join")["links"]}}),
       plugin("tallyhour.off", {{"enabledByDefault", false}, {"links", link("sync-now")["links"]}}),
       plugin("tallyhour.bad", link("x")), plugin("tallyhour.lost", link("open-it", "elsewhere"))});
  EXPECT_EQ(
      registry->findLinkHandler("team-join"),
      (Json{{"pluginId", "tallyhour.a"}, {"panelId", "main"}, {"name", "Test plugin"}, {"enabled", true}}));
  EXPECT_EQ(registry->findLinkHandler("sync-now")["enabled"], false);
  EXPECT_TRUE(registry->findLinkHandler("unknown-key").is_null());
  EXPECT_EQ(diagnosticMessages(),
            (std::vector<std::string>{"tallyhour.bad: Link key x is not valid",
                                      "tallyhour.lost: Link open-it references unknown panel elsewhere"}));
}

// A leading # is optional. An empty value, an uppercase or one-letter key, a space, a percent
// escape, a second = and a path fragment are all rejected.
TEST(DeepLink, OnlyAKeyAndAPlainValueMakeALink)
{
  struct Case {
    const char* fragment;
    std::optional<DeepLink> link;
  };
  const Case cases[] = {
      {"#team-join=abc_DEF-123", DeepLink{"team-join", "abc_DEF-123"}},
      {"notes=n1", DeepLink{"notes", "n1"}},
      {"#team-join=", std::nullopt},
      {"#Team=abc", std::nullopt},
      {"#t=abc", std::nullopt},
      {"#team=a b", std::nullopt},
      {"#team=a%20b", std::nullopt},
      {"#team=a=b", std::nullopt},
      {"#/settings", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseDeepLink(c.fragment), c.link) << c.fragment;
  // Key "k" plus 40 a's (41 characters) is accepted and one more is refused. A 4000-character
  // value is accepted and 4001 is refused.
  EXPECT_TRUE(parseDeepLink("#k" + std::string(40, 'a') + "=v"));
  EXPECT_FALSE(parseDeepLink("#k" + std::string(41, 'a') + "=v"));
  EXPECT_TRUE(parseDeepLink("#key=" + std::string(4000, 'v')));
  EXPECT_FALSE(parseDeepLink("#key=" + std::string(4001, 'v')));
}

// The first handler writes into its event through const_cast. The second still sees the same event
// as the first did, and the caller's payload never gains type.
TEST_F(PluginRegistryTest, EveryHandlerGetsItsOwnCopyOfTheEvent)
{
  std::vector<Json> seen;
  auto first = plugin("tallyhour.a");
  first.code.hooks["timer:started"] = [&](const Json& event, PluginApi&) -> Result<Json> {
    seen.push_back(event);
    const_cast<Json&>(event)["timer"] = "changed"; // a careless plugin
    return nullptr;
  };
  auto second = plugin("tallyhour.b");
  second.code.hooks["timer:started"] = [&](const Json& event, PluginApi&) -> Result<Json> {
    seen.push_back(event);
    return nullptr;
  };
  registerPlugins({std::move(first), std::move(second)});
  const Json payload = {{"timer", {{"projectId", "p1"}}}};
  (void)registry->emitHook("timer:started", payload);
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_EQ(seen[1]["type"], "timer:started");
  EXPECT_EQ(seen[1]["at"], clock.now());
  EXPECT_EQ(seen[1]["timer"]["projectId"], "p1");
  EXPECT_FALSE(payload.contains("type"));
}

// Lookup trims spaces and ignores letter case for ids and aliases, including the non-ASCII alias
// ÄRGER matched by ärger. The context names the command by its id.
TEST_F(PluginRegistryTest, CommandsAreFoundByIdOrAliasInAnyLetterCase)
{
  auto commands =
      plugin("tallyhour.cmd", {{"commands",
                                {{{"id", "export-all"}, {"label", "Export"}, {"aliases", {"Dump", "ÄRGER"}}},
                                 {{"id", "dev"}, {"label", "Dev"}, {"devOnly", true}}}}});
  std::vector<CommandContext> runs;
  commands.code.commands["export-all"] = [&](const CommandContext& context, PluginApi&) -> Result<Json> {
    runs.push_back(context);
    if (context.args.contains("fail"))
      return fail("exportFailed", "disk full");
    return Json("done");
  };
  commands.code.commands["dev"] = [](const CommandContext&, PluginApi&) -> Result<Json> { return nullptr; };
  registerPlugins({std::move(commands)});

  for (const std::string_view name : {"export-all", "  EXPORT-ALL ", "dump", "DuMp", "ärger"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(registry->executeCommand(name, Json{{"n", 1}}, "raw"), Json("done"));
  }
  EXPECT_EQ(runs.back().id, "export-all");
  EXPECT_EQ(runs.back().name, "ärger");
  EXPECT_EQ(runs.back().source, "plugin");
  EXPECT_EQ(runs.back().args, (Json{{"n", 1}}));
  // A devOnly command is not found, and executeCommand gives the same message as for a name nobody
  // declared.
  EXPECT_EQ(registry->executeCommand("dev", Json::object(), "dev").error().message, "Unknown command: dev");
  EXPECT_EQ(registry->executeCommand("nothing", Json::object(), "").error().message,
            "Unknown command: nothing");

  const auto failed = registry->executeCommand("dump", Json{{"fail", true}}, "dump", "console");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "disk full");
  EXPECT_EQ(runs.back().source, "console");
  // A command's own failure message is returned to the caller and also noted as a diagnostic.
  EXPECT_EQ(diagnosticMessages(),
            std::vector<std::string>{"tallyhour.cmd: Command export-all failed: disk full"});
  // The devOnly command is left out of the list. usage defaults to the command id.
  ASSERT_EQ(registry->getCommands().size(), 1U);
  EXPECT_EQ(registry->getCommands()[0]["usage"], "export-all");
}

// A non-empty reason from disableBlocker refuses switching off with that reason, and clearing it
// lets the switch through. A false availability refuses switching on with its message.
TEST_F(PluginRegistryTest, SwitchingOffAsksTheDisableBlockerAndSwitchingOnTheAvailability)
{
  auto guarded = plugin("tallyhour.team", {{"enabledByDefault", true}});
  std::string reason = "More than one workspace exists.";
  guarded.code.disableBlocker = [&](PluginApi&) -> Result<std::string> { return reason; };
  auto blocked = plugin("tallyhour.server", {{"enabledByDefault", false}});
  blocked.code.checkAvailability = [](PluginApi&) -> Result<PluginAvailability> {
    return PluginAvailability{false, "No relay here", "Ask your admin", nullptr};
  };
  registerPlugins({std::move(guarded), std::move(blocked)});

  const auto refused = registry->switchPlugin("tallyhour.team", false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "More than one workspace exists.");
  EXPECT_TRUE(registry->isEnabled("tallyhour.team"));
  reason.clear();
  EXPECT_TRUE(registry->switchPlugin("tallyhour.team", false));
  EXPECT_FALSE(registry->isEnabled("tallyhour.team"));

  EXPECT_EQ(registry->switchPlugin("tallyhour.server", true).error().message, "No relay here");
  EXPECT_FALSE(registry->isEnabled("tallyhour.server"));
  EXPECT_FALSE(registry->switchPlugin("tallyhour.nobody", true));

  // The settings show why it cannot be switched on; the first-run wizard does not offer it.
  const Json rows = pluginSettingsView(*registry)["plugins"];
  EXPECT_EQ(rows[1]["availability"]["message"], "No relay here");
  EXPECT_EQ(rows[1]["canEnable"], false);
  const Json offered = onboardingPlugins(*registry);
  ASSERT_EQ(offered.size(), 1U);
  EXPECT_EQ(offered[0]["id"], "tallyhour.team");
}

// A label key is shown as written until a loaded text supplies it. A failed load is tried again on
// the next loadTexts. A loaded language is not loaded again, hence en 1 and de 2 after three
// calls.
TEST_F(PluginRegistryTest, TextsLoadForTheLanguageAndItsFallbackOnceEach)
{
  std::map<Language, int> loads;
  bool germanFails = true;
  auto texts = plugin(
      "tallyhour.notes",
      {{"nameKey", "plugins.notes.name"},
       {"headerActions",
        {{{"id", "open"}, {"labelKey", "plugins.notes.open"}, {"icon", "note"}, {"panelId", "main"}}}}});
  texts.manifest.erase("name");
  texts.code.locales[Language::en] = [&]() -> Result<Json> {
    ++loads[Language::en];
    return Json{{"name", "Notes"}};
  };
  texts.code.locales[Language::de] = [&]() -> Result<Json> {
    ++loads[Language::de];
    if (germanFails)
      return fail("offline", "not readable");
    return Json{{"name", "Notizen"}, {"open", "Notizen öffnen"}};
  };
  texts.code.locales[Language::fr] = [&]() -> Result<Json> {
    ++loads[Language::fr];
    return Json{{"open", "Ouvrir les notes"}};
  };
  registerPlugins({std::move(texts)});

  registry->loadTexts();
  EXPECT_EQ(registry->getPlugins()[0]["name"], "Notes");
  // The key plugins.notes.open is resolved by the plugin's text named open.
  EXPECT_EQ(registry->getHeaderActions()[0]["label"], "plugins.notes.open");
  germanFails = false;
  registry->loadTexts();
  registry->loadTexts();
  EXPECT_EQ(loads, (std::map<Language, int>{{Language::en, 1}, {Language::de, 2}}));
  EXPECT_EQ(registry->getHeaderActions()[0]["label"], "Notizen öffnen");

  i18n.setLanguage(Language::fr);
  registry->loadTexts();
  EXPECT_EQ(loads[Language::fr], 1);
  EXPECT_EQ(registry->getHeaderActions()[0]["label"], "Ouvrir les notes");
  // fr has no name, so the name still comes from en, which is not loaded again.
  EXPECT_EQ(registry->getPlugins()[0]["name"], "Notes");
  // Only one failure is noted, because the de load succeeded on the second try.
  EXPECT_EQ(diagnosticMessages(), std::vector<std::string>{"tallyhour.notes: Texts de failed: not readable"});
}

// Only enabled plugins give panels and sections, keyed pluginId:panelId and
// plugin:pluginId:sectionId. Section keywords are narrowed to one language's list. The plugin's
// malformed icon is shown as plug.
TEST_F(PluginRegistryTest, PanelsAndSectionsOfEnabledPluginsWithTheirKeys)
{
  registerPlugins(
      {plugin("tallyhour.a", {{"icon", "Bad Icon"},
                              {"settingsSections",
                               {{{"id", "general"},
                                 {"label", "General"},
                                 {"icon", "gear"},
                                 {"view", "Sec"},
                                 {"keywords", {{"en", {"notes"}}, {"de", {"notizen"}}}}}}},
                              {"panels",
                               {{{"id", "main"}, {"title", "Main"}, {"view", "P"}},
                                {{"id", "side"}, {"title", "Side"}, {"view", "S"}, {"navHidden", true}}}}}),
       plugin("tallyhour.off", {{"enabledByDefault", false}})});
  const Json panels = registry->getPanels();
  ASSERT_EQ(panels.size(), 2U);
  EXPECT_EQ(panels[0]["key"], "tallyhour.a:main");
  EXPECT_EQ(panels[0]["icon"], "gear");
  EXPECT_EQ(panels[1]["navHidden"], true);
  const Json sections = registry->getSettingsSections();
  ASSERT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections[0]["key"], "plugin:tallyhour.a:general");
  EXPECT_EQ(sections[0]["keywords"], Json{"notes"});
  EXPECT_EQ(registry->getPlugins()[1]["icon"], "plug");
  // An unregistered id gets a refusal naming it, not a null API.
  EXPECT_EQ(registry->getPluginApi("tallyhour.nobody").error().message,
            "Plugin API not available for tallyhour.nobody");
}

// Sorted by order, then plugin id, then widget id: aaa:zz, clock:broken and clock:timer share
// order 10, and face with the default order 100 comes last.
TEST_F(PluginRegistryTest, HeaderWidgetsOfEnabledPluginsAreSortedAndAFailingVisibleKeepsThemShown)
{
  auto clock = plugin("tallyhour.clock",
                      {{"headerWidgets",
                        {{{"id", "face"}, {"view", "ClockFace"}, {"panelId", "main"}},
                         {{"id", "timer"}, {"view", "Timer"}, {"placement", "panel-edge"}, {"order", 10}},
                         {{"id", "hidden"}, {"view", "Hidden"}},
                         {{"id", "broken"}, {"view", "Broken"}, {"order", 10}}}}});
  bool hidden = true;
  // hidden is captured by reference. While true the widget is left out; setting it false later
  // brings the count from four to five.
  clock.code.headerWidgetVisible["hidden"] = [&](PluginApi&) -> Result<bool> { return !hidden; };
  clock.code.headerWidgetVisible["broken"] = [](PluginApi&) -> Result<bool> {
    throw std::runtime_error("no state");
  };
  auto earlier = plugin("tallyhour.aaa", {{"headerWidgets", {{{"id", "zz"}, {"view", "Z"}, {"order", 10}}}}});
  auto off = plugin("tallyhour.off",
                    {{"enabledByDefault", false}, {"headerWidgets", {{{"id", "w"}, {"view", "W"}}}}});
  registerPlugins({std::move(clock), std::move(earlier), std::move(off)});

  const Json widgets = registry->getHeaderWidgets();
  std::vector<std::string> keys;
  for (const Json& widget : widgets)
    keys.push_back(widget["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"tallyhour.aaa:zz", "tallyhour.clock:broken",
                                            "tallyhour.clock:timer", "tallyhour.clock:face"}));
  // Absent fields are filled: placement beside-logo and order 100 as a floating-point number.
  EXPECT_EQ(widgets[3], (Json{{"key", "tallyhour.clock:face"},
                              {"pluginId", "tallyhour.clock"},
                              {"id", "face"},
                              {"view", "ClockFace"},
                              {"panelId", "main"},
                              {"placement", "beside-logo"},
                              {"order", 100.0}}));
  EXPECT_EQ(widgets[2]["placement"], "panel-edge");
  EXPECT_EQ(widgets[2]["panelId"], nullptr);
  // The throwing visible keeps broken shown and is noted once.
  EXPECT_EQ(diagnosticMessages(),
            std::vector<std::string>{"tallyhour.clock: Header widget broken visible failed: no state"});
  hidden = false;
  EXPECT_EQ(registry->getHeaderWidgets().size(), 5U);
}

// Help comes from all registered plugins, including switched-off ones. Ids gain the plugin id
// prefix unless they already have it. titleKey is resolved through the loaded texts, and live is
// an empty string when there is no live function or it fails.
TEST_F(PluginRegistryTest, HelpEntriesOfAllPluginsArePrefixedTranslatedAndCarryTheirLiveText)
{
  auto helpful = plugin("tallyhour.helpful",
                        {{"guideTopicId", "intro"},
                         {"help",
                          {{{"id", "intro"}, {"titleKey", "plugins.helpful.intro"}, {"body", "What it does"}},
                           {{"id", "tallyhour.helpful.count"}, {"title", "Count"}, {"body", "How many"}},
                           {{"id", "broken"}, {"title", "Broken"}, {"body", "Fails"}}}}});
  helpful.code.locales[Language::en] = []() -> Result<Json> { return Json{{"intro", "Introduction"}}; };
  int count = 2;
  helpful.code.helpLiveText["tallyhour.helpful.count"] = [&](PluginApi&) -> Result<Json> {
    return std::to_string(count) + " open";
  };
  helpful.code.helpLiveText["broken"] = [](PluginApi&) -> Result<Json> { throw std::runtime_error("gone"); };
  int offCalls = 0;
  auto off = plugin("tallyhour.off", {{"enabledByDefault", false},
                                      {"help", {{{"id", "tip"}, {"title", "Tip"}, {"body", "Off"}}}}});
  off.code.helpLiveText["tip"] = [&](PluginApi&) -> Result<Json> {
    ++offCalls;
    return Json("never shown");
  };
  registerPlugins(
      {std::move(helpful), std::move(off), plugin("tallyhour.plain", {{"guideTopicId", "timesheet"}})});
  registry->loadTexts();

  const Json help = registry->getHelp();
  ASSERT_EQ(help.size(), 4U);
  EXPECT_EQ(help[0], (Json{{"id", "tallyhour.helpful.intro"},
                           {"pluginId", "tallyhour.helpful"},
                           {"title", "Introduction"},
                           {"body", "What it does"},
                           {"live", ""}}));
  EXPECT_EQ(help[1]["id"], "tallyhour.helpful.count");
  EXPECT_EQ(help[1]["live"], "2 open");
  EXPECT_EQ(help[2]["live"], "");
  EXPECT_EQ(help[3]["id"], "tallyhour.off.tip");
  EXPECT_EQ(help[3]["live"], "");
  // The switched-off plugin's help is listed, but its live function is never called.
  EXPECT_EQ(offCalls, 0);
  count = 3;
  // Live text is computed on each getHelp call, so the new count shows.
  EXPECT_EQ(registry->getHelp()[1]["live"], "3 open");
  // A panel's guide topic is the plugin's own entry where it declares one by that id.
  const Json panels = registry->getPanels();
  EXPECT_EQ(panels[0]["guideTopicId"], "tallyhour.helpful.intro");
  // The plain plugin has no help entry named timesheet, so its guide topic stays as declared.
  EXPECT_EQ(panels[1]["guideTopicId"], "timesheet");
  // The diagnostic names the entry by its prefixed id, although the code was registered under
  // broken.
  EXPECT_EQ(diagnosticMessages()[0],
            "tallyhour.helpful: Help tallyhour.helpful.broken live text failed: gone");
}

// The home is taken from the first plugin that is enabled, available in the workspace type and
// lists it in workspaceHome.workspaceTypes. off is switched off and solo exists only in
// self_managed, so team wins for team_manager and later for team_member.
TEST_F(PluginRegistryTest, TheWorkspaceHomeComesFromTheFirstEnabledPluginListingTheWorkspaceType)
{
  const auto home = [](std::string id, Json types, Json extra = Json::object()) {
    extra["workspaceHome"] = {{"view", id + "Home"}, {"workspaceTypes", std::move(types)}};
    return plugin(std::move(id), std::move(extra));
  };
  const auto plugins = [&] {
    std::vector<PluginManifest> list;
    list.push_back(home("tallyhour.off", {"team_manager"}, {{"enabledByDefault", false}}));
    list.push_back(home("tallyhour.solo", {"team_manager"}, {{"workspaceTypes", {"self_managed"}}}));
    list.push_back(home("tallyhour.team", {"team_manager"}));
    list.push_back(home("tallyhour.later", {"team_manager", "team_member"}));
    return list;
  };
  registerPlugins(plugins(), WorkspaceType::team_manager);
  EXPECT_EQ(registry->getWorkspaceHome(),
            (Json{{"pluginId", "tallyhour.team"}, {"view", "tallyhour.teamHome"}}));
  registerPlugins(plugins(), WorkspaceType::team_member);
  EXPECT_EQ(registry->getWorkspaceHome()["pluginId"], "tallyhour.later");
  registerPlugins(plugins(), WorkspaceType::self_managed);
  // No plugin lists self_managed, so there is no home, and the contributions view shows null too.
  EXPECT_EQ(registry->getWorkspaceHome(), nullptr);
  EXPECT_EQ(pluginContributions(*registry)["workspaceHome"], nullptr);
}

TEST_F(PluginRegistryTest, CalendarModesAnswerInOneShapeAndTheirFailuresGiveNothing)
{
  auto appointments = plugin("tallyhour.calendar", {{"calendarModes",
                                                     {{{"id", "appointments"},
                                                       {"label", "Calendar"},
                                                       {"showEntriesInBackground", true},
                                                       {"allowCreate", false}}}}});
  std::vector<Json> asked;
  appointments.code.calendarModes["appointments"] = {
      {"items", answering(Json::array({{{"id", 7}, {"title", "Dentist"}, {"start", 1000}, {"end", 2000}},
                                       {{"id", "late"}, {"start", 2000}, {"end", 1000}}}),
                          &asked)},
      {"backgroundItems", throwing()},
      {"syncState", answering({{"status", "syncing"}, {"label", "Syncing…"}})},
      {"onOpen", answering({{"opened", true}})}};
  auto off = plugin("tallyhour.git-activity",
                    {{"enabledByDefault", false}, {"calendarModes", {{{"id", "git"}, {"label", "Git"}}}}});
  off.code.calendarModes["git"] = {{"items", answering(Json::array())}};
  registerPlugins({std::move(appointments), std::move(off)});

  // Only the enabled plugin's mode is listed. The icon defaults to calendar-blank, and functions
  // lists the given function names in sorted order.
  const Json modes = registry->getCalendarModes();
  ASSERT_EQ(modes.size(), 1U);
  EXPECT_EQ(modes[0]["key"], "tallyhour.calendar:appointments");
  EXPECT_EQ(modes[0]["icon"], "calendar-blank");
  EXPECT_EQ(modes[0]["showEntriesInBackground"], true);
  EXPECT_EQ(modes[0]["allowCreate"], false);
  EXPECT_EQ(modes[0]["functions"], Json({"backgroundItems", "items", "onOpen", "syncState"}));

  const Json window{{"from", 0}, {"to", 5000}};
  const Json items = registry->callCalendarMode("tallyhour.calendar:appointments", "items", window);
  // The item whose end is before its start is dropped, and id 7 comes back as the string "7".
  ASSERT_EQ(items.size(), 1U) << "the item that ends before it starts is dropped";
  EXPECT_EQ(items[0]["id"], "7");
  EXPECT_EQ(asked, std::vector<Json>{window});
  EXPECT_EQ(registry->callCalendarMode("tallyhour.calendar:appointments", "syncState", nullptr)["status"],
            "syncing");
  EXPECT_EQ(registry->callCalendarMode("tallyhour.calendar:appointments", "onOpen", {{"id", "7"}}),
            Json({{"opened", true}}));

  // A failing list function, a missing function, a mode of a switched-off plugin: nothing, safely.
  EXPECT_EQ(registry->callCalendarMode("tallyhour.calendar:appointments", "backgroundItems", window),
            Json::array());
  EXPECT_EQ(registry->callCalendarMode("tallyhour.calendar:appointments", "filters", nullptr), Json::array());
  EXPECT_EQ(registry->callCalendarMode("tallyhour.calendar:appointments", "onSync", nullptr), nullptr);
  EXPECT_EQ(registry->callCalendarMode("tallyhour.git-activity:git", "items", window), Json::array());
  EXPECT_EQ(diagnosticMessages(),
            std::vector<std::string>{
                "tallyhour.calendar: Calendar mode appointments backgroundItems failed: offline"});
}

// The first declared sync provider is served even though each of its functions throws.
// Availability falls back to canPush false, status to an empty object, and a push to an error with
// the exception text, one diagnostic each.
TEST_F(PluginRegistryTest, TheFirstCalendarSyncServesAndItsFailuresCannotPush)
{
  auto failing = syncProvider("tallyhour.failing");
  failing.code.calendarSync["availability"] = throwing();
  failing.code.calendarSync["statusForEntries"] = throwing();
  failing.code.calendarSync["pushEntries"] = throwing();
  failing.manifest["calendarSync"]["pull"] = {{"panelId", "main"}, {"label", "Fetch week"}};
  registerPlugins({std::move(failing), syncProvider("tallyhour.second")});

  const Json sync = registry->getCalendarSync();
  EXPECT_EQ(sync["pluginId"], "tallyhour.failing");
  // The icon defaults to cloud-arrow-up and the pull section is passed on.
  EXPECT_EQ(sync["dayLabel"], "Push week") << "the day label defaults to the label";
  EXPECT_EQ(sync["icon"], "cloud-arrow-up");
  EXPECT_EQ(sync["pull"]["panelId"], "main");
  EXPECT_EQ(registry->calendarSyncAvailability(), Json({{"canPush", false}, {"reasonKey", nullptr}}));
  EXPECT_EQ(registry->calendarSyncStatus(Json::array({{{"id", "e1"}}})), Json::object());
  EXPECT_EQ(pushNow({"e1"}).error().message, "offline");
  EXPECT_EQ(registry->getDiagnostics().size(), 3U);

  // The switch is written to the store directly and the registry is not rebuilt. The next call
  // already serves the second provider, so providers are chosen on each call.
  ASSERT_TRUE(store->setPluginEnabled("tallyhour.failing", false));
  EXPECT_EQ(registry->getCalendarSync()["pluginId"], "tallyhour.second");
  EXPECT_EQ(registry->calendarSyncAvailability()["canPush"], true);
  EXPECT_EQ(registry->calendarSyncStatus(Json::array({{{"id", "e1"}}})), Json({{"e1", "synced"}}));
  EXPECT_EQ(*pushNow({"e1"}), Json({{"pushed", 1}}));
}

// With two tagging providers the first is used, and the clash is noted once although
// getEntryTagging is called twice.
TEST_F(PluginRegistryTest, TheFirstTaggingWinsSeveralAreNotedOnceAndFailedWritesSaySo)
{
  auto first = taggingProvider("tallyhour.first");
  first.code.entryTagging["addEntryTag"] = throwing();
  first.code.entryTagging["removeEntryTag"] = answering({{"ok", false}, {"error", "read-only"}});
  registerPlugins({std::move(first), taggingProvider("tallyhour.second")});

  const Json tagging = registry->getEntryTagging();
  EXPECT_EQ(tagging["pluginId"], "tallyhour.first");
  EXPECT_EQ(tagging["icon"], "tag");
  EXPECT_EQ(tagging["manager"], false);
  registry->getEntryTagging();
  EXPECT_EQ(
      diagnosticMessages(),
      std::vector<std::string>{"tallyhour.first: Multiple active entryTagging providers (tallyhour.first, "
                               "tallyhour.second); using tallyhour.first"});

  EXPECT_EQ(registry->callEntryTagging("listTags", nullptr)[0]["name"], "Urgent");
  // Write answers are normalised to ok and error, with error filled as null. A thrown write
  // becomes write-failed, and a plugin's own error passes through.
  EXPECT_EQ(registry->callEntryTagging("setEntryTags", {{"entryId", "e1"}}),
            Json({{"ok", true}, {"error", nullptr}}));
  EXPECT_EQ(registry->callEntryTagging("addEntryTag", {{"entryId", "e1"}}),
            Json({{"ok", false}, {"error", "write-failed"}}));
  EXPECT_EQ(registry->callEntryTagging("removeEntryTag", {{"entryId", "e1"}}),
            Json({{"ok", false}, {"error", "read-only"}}));
  // The compatibility answer comes back with readable, writable and reason.
  EXPECT_EQ(registry->callEntryTagging("compatibility", nullptr),
            Json({{"readable", true}, {"writable", true}, {"reason", nullptr}}));
}

TEST_F(PluginRegistryTest, TheFirstMailComposerIsReadyOnlyWhenItsCheckSaysSo)
{
  // Builds a plugin whose mailCompose points at its panel main, with the given readiness check,
  // which may be empty.
  auto composer = [](std::string id, PluginCheck ready) {
    auto mail = plugin(std::move(id), {{"mailCompose", {{"panelId", "main"}}}});
    mail.code.mailComposeReady = std::move(ready);
    return mail;
  };
  registerPlugins({plugin("tallyhour.none")});
  EXPECT_EQ(registry->getMailComposeProvider(), nullptr);

  registerPlugins(
      {composer("tallyhour.mail", [](PluginApi&) -> Result<bool> { throw std::runtime_error("no"); }),
       composer("tallyhour.other", {})});
  // A throwing readiness check makes the first composer not ready, but it is still the one chosen.
  EXPECT_EQ(registry->getMailComposeProvider(),
            Json({{"pluginId", "tallyhour.mail"}, {"panelId", "main"}, {"ready", false}}));
  ASSERT_TRUE(store->setPluginEnabled("tallyhour.mail", false));
  // With the first switched off, the second serves, and with no check it counts as ready.
  EXPECT_EQ(registry->getMailComposeProvider()["ready"], true) << "without a check a provider is ready";
}

// Adopters are the enabled plugins that have adoptDeviceSecrets: three here. The switched-off
// plugin and the one without the function are not counted.
TEST_F(PluginRegistryTest, DeviceSecretsGoToThePluginsThatTakeThemOver)
{
  std::vector<std::pair<Json, bool>> offered;
  const auto adopter = [&](std::string id, Result<bool> answer, Json extra = Json::object()) {
    auto manifest = plugin(std::move(id), std::move(extra));
    manifest.code.adoptDeviceSecrets = [&offered, answer](const Json& secrets, bool persistent,
                                                          PluginApi&) -> Result<bool> {
      offered.emplace_back(secrets, persistent);
      return answer;
    };
    return manifest;
  };
  registerPlugins({adopter("tallyhour.mail", true), adopter("tallyhour.jira-export", false),
                   adopter("tallyhour.calendar", fail("keyring", "The keyring is locked")),
                   adopter("tallyhour.off", true, {{"enabledByDefault", false}}), plugin("tallyhour.none")});

  EXPECT_EQ(registry->getSecretAdopters().size(), 3U);
  EXPECT_EQ(registry->getSecretAdopters()[0],
            Json({{"pluginId", "tallyhour.mail"}, {"name", "Test plugin"}}));
  const Json secrets{{"tallyhour.mail", {{"smtpPassword", "s3cret"}}},
                     {"tallyhour.calendar", {{"caldav", {{"a1", "pw"}}}}},
                     {"tallyhour.off", {{"token", "x"}}},
                     {"tallyhour.none", {{"token", "y"}}}};
  // Only plugins that have an entry in secrets and are enabled are asked. The result lists those
  // that answered true. A false answer is simply left out, and a failure is noted as a diagnostic.
  EXPECT_EQ(registry->adoptDeviceSecrets(secrets, true), std::vector<std::string>{"tallyhour.mail"});
  // Jira has no secrets in the backup and is not asked; the switched-off plugin is not asked either.
  ASSERT_EQ(offered.size(), 2U);
  EXPECT_EQ(offered[0], std::make_pair(secrets["tallyhour.mail"], true));
  EXPECT_EQ(diagnosticMessages(),
            std::vector<std::string>{"tallyhour.calendar: adoptDeviceSecrets failed: The keyring is locked"});
}

} // namespace
} // namespace tallyhour
