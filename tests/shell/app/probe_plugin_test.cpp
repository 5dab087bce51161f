// The probe plugin in the shell's own services: its requests on the real worker pool against the
// loopback HTTPS server, its timers and answers on the GLib main loop, its key in a real settings
// store and its download in a real folder.
#include "core/plugins/plugins_view.hpp"
#include "core/plugins/registry.hpp"
#include "core/storage/settings_store.hpp"
#include "shell/app/plugin_services.hpp"
#include "shell/bridge/worker_pool.hpp"
#include "tests/plugins/probe/probe_plugin.hpp"

#include "https_test_server.hpp"
#include "store_fixture.hpp"
#include "tests/shell/app/test_server_request.hpp"

#include <glib.h>

#include <filesystem>
#include <fstream>

namespace tallyhour::shell {
namespace {

using std::chrono::milliseconds;

constexpr const char* probeId = "tallyhour.probe";
constexpr const char* mailId = "tallyhour.probe-mail";

// Runs the task on the default GLib main context, as the window's loop does.
void postToGlibLoop(std::function<void()> task)
{
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

class ProbeInTheShell : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    load(R"({"projects": [{"id": "p1", "name": "Website"}]})");
    auto opened = SettingsStore::open(folder.path() / "settings.sqlite3");
    ASSERT_TRUE(opened);
    settings = std::make_unique<SettingsStore>(std::move(*opened));
    PluginHost host;
    host.showNotice = [this](std::string_view message, std::string_view kind, const Json&) {
      notices.push_back(std::string(kind) + ": " + std::string(message));
    };
    host.openPanel = [this](std::string_view pluginId, std::string_view panelId, const Json& params) {
      panels.emplace_back(std::string(pluginId) + ":" + std::string(panelId), params);
    };
    host.composeEnded = [this](std::string_view providerKey, const Json&) {
      composesEnded.emplace_back(providerKey);
    };
    host.services =
        pluginServices({postToGlibLoop, [this](std::function<void()> job) { pool.submit(std::move(job)); },
                        server.network(), [this] { return std::optional(downloads()); }});
    host.services.settingsStore = [this]() -> Result<KeyValueStore*> { return settings.get(); };
    std::vector<PluginManifest> plugins;
    plugins.push_back(probe::probePlugin(log));
    plugins.push_back(probe::probeMailPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
    ASSERT_TRUE(registry->switchPlugin(probeId, true));
    ASSERT_TRUE(registry->switchPlugin(mailId, true));
  }

  // Nothing of this test may be left on the default context for the next one.
  void TearDown() override
  {
    registry.reset();
    pool.stop();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  PluginApi& api(std::string_view id) { return *registry->getPluginApi(id).value(); }
  std::filesystem::path downloads() const { return folder.path() / "Downloads"; }

  // Turns the GLib loop until `done` holds (a generous limit for a busy machine under the sanitizers).
  template <class Done> bool turnUntil(Done done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (!g_main_context_iteration(nullptr, FALSE))
        std::this_thread::sleep_for(milliseconds(1));
    }
    return done();
  }

  // Has the probe fetch and waits for its answer; the outcome as it logged it.
  std::string fetched(PluginHttpRequest request)
  {
    const auto before = log->answers.size();
    const auto started = probe::fetch(api(probeId), std::move(request), log);
    if (!started)
      return "refused: " + started.error().code;
    EXPECT_TRUE(turnUntil([&] { return log->answers.size() > before; }));
    return log->answers.size() > before ? log->answers.back() : "no answer";
  }

  test::HttpsServer server;
  tallyhour::testing::TempDir folder;
  std::unique_ptr<SettingsStore> settings;
  // One worker, so exchanges run in the order given.
  WorkerPool pool{1};
  std::shared_ptr<probe::ProbeLog> log = std::make_shared<probe::ProbeLog>();
  std::vector<std::string> notices;
  std::vector<std::pair<std::string, Json>> panels;
  std::vector<std::string> composesEnded;
  std::unique_ptr<PluginRegistry> registry;
};

TEST_F(ProbeInTheShell, ItsWidgetHelpAndHomeAreContributedWhileItIsOn)
{
  const auto contributionsOf = [&](const char* kind) { return pluginContributions(*registry)[kind]; };
  ASSERT_EQ(contributionsOf("headerWidgets").size(), 1U);
  EXPECT_EQ(contributionsOf("headerWidgets")[0]["key"], "tallyhour.probe:status");
  EXPECT_EQ(contributionsOf("headerWidgets")[0]["view"], "ProbeStatus");
  EXPECT_EQ(contributionsOf("workspaceHome"), Json({{"pluginId", probeId}, {"view", "ProbeHome"}}));
  const Json help = contributionsOf("help");
  ASSERT_EQ(help.size(), 1U);
  EXPECT_EQ(help[0]["id"], "tallyhour.probe.fetching");
  EXPECT_EQ(help[0]["title"], "Fetching");
  Json actions = Json::array();
  for (const Json& action : contributionsOf("headerActions"))
    actions.push_back(action["key"]);
  EXPECT_EQ(actions, Json::array({"tallyhour.probe:fetch-elsewhere", "tallyhour.probe:fetch-shop"}));

  ASSERT_TRUE(registry->switchPlugin(probeId, false));
  EXPECT_EQ(contributionsOf("headerWidgets"), Json::array());
  EXPECT_EQ(contributionsOf("workspaceHome"), Json(nullptr));
  EXPECT_EQ(contributionsOf("headerActions"), Json::array());
}

TEST_F(ProbeInTheShell, EachOutcomeOfAnExchangeReachesItsCallback)
{
  PluginHttpRequest slow = test::testServerRequest("/slow");
  slow.timeout = milliseconds(300);
  PluginHttpRequest large = test::testServerRequest("/size?bytes=100000");
  large.maxBodyBytes = 1000;
  const std::pair<PluginHttpRequest, std::string> cases[] = {
      {slow, "timeout"},
      {large, "tooLarge"},
      {test::testServerRequest("/redirect"), "302 https://other.tallyhour.test/landing"},
      {test::testServerRequest("/echo"), std::string("200 GET /echo on ") + test::testApiHost},
  };
  for (const auto& [request, outcome] : cases) {
    EXPECT_EQ(fetched(request), outcome) << request.url;
    // The last answer is kept under the probe's id in the settings store.
    EXPECT_EQ(settings->get("tallyhour.probe.lastAnswer").value(), outcome) << request.url;
    EXPECT_EQ(notices.back(),
              (outcome.starts_with("2") || outcome.starts_with("3") ? "info: " : "error: ") + outcome);
  }
  // Only the answer that came through is saved, as it came.
  ASSERT_EQ(log->downloads, std::vector<std::string>{(downloads() / "answer.json").string()});
  std::ifstream saved(log->downloads[0]);
  const Json echoed = Json::parse(std::string(std::istreambuf_iterator<char>(saved), {}));
  EXPECT_EQ(echoed["url"], "/echo");
}

TEST_F(ProbeInTheShell, AComposeReachesTheProviderAndItsCompletionComesBack)
{
  const Json ref{{"report", "r1"}};
  ASSERT_EQ(probe::composeReport(api(probeId), ref), true);
  ASSERT_EQ(panels.size(), 1U);
  EXPECT_EQ(panels[0].first, "tallyhour.probe-mail:compose");
  const Json compose = panels[0].second["compose"];
  EXPECT_EQ(compose["to"], Json::array({"office@example.com"}));
  EXPECT_EQ(compose["subject"], "Report");
  EXPECT_TRUE(log->mailSent.empty());

  // Only the pending compose of the provider itself can be completed.
  const std::string id = compose["id"].get<std::string>();
  EXPECT_FALSE(api(probeId).app().completeCompose(id, Json{{"sent", true}}));
  EXPECT_FALSE(api(mailId).app().completeCompose("compose-other", Json{{"sent", true}}));
  ASSERT_TRUE(api(mailId).app().completeCompose(
      id, Json{{"sent", true}, {"to", Json::array({"office@example.com"})}}));
  ASSERT_EQ(log->mailSent.size(), 1U);
  EXPECT_EQ(log->mailSent[0]["ref"], ref);
  EXPECT_EQ(log->mailSent[0]["to"], Json::array({"office@example.com"}));
  EXPECT_EQ(composesEnded, std::vector<std::string>{"tallyhour.probe-mail:compose"});

  // Without a provider switched on there is no one to hand a compose to.
  ASSERT_TRUE(registry->switchPlugin(mailId, false));
  EXPECT_EQ(probe::composeReport(api(probeId), ref), false);
  EXPECT_EQ(panels.size(), 1U);
}

TEST_F(ProbeInTheShell, NothingOfItRunsOnceSwitchedOffMidRequest)
{
  ASSERT_TRUE(probe::startTicking(api(probeId), milliseconds(10), log));
  ASSERT_TRUE(turnUntil([&] { return log->ticks >= 2; }));
  PluginHttpRequest slow = test::testServerRequest("/slow");
  slow.timeout = milliseconds(500);
  ASSERT_TRUE(probe::fetch(api(probeId), slow, log));
  ASSERT_TRUE(registry->switchPlugin(probeId, false));
  const int ticks = log->ticks;
  const auto noticesBefore = notices.size();

  // Queued behind the probe's on the one worker: once the mail plugin has its answer, the probe's
  // timed-out answer has been posted to the loop, and fifty of its timer's intervals have passed.
  bool answered = false;
  ASSERT_TRUE(api(mailId).request(test::testServerRequest("/echo"), [&](auto) { answered = true; }));
  ASSERT_TRUE(turnUntil([&] { return answered; }));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(log->answers.empty());
  EXPECT_EQ(log->ticks, ticks);
  EXPECT_EQ(notices.size(), noticesBefore);
  EXPECT_EQ(settings->get("tallyhour.probe.lastAnswer").value(), std::nullopt);
  // Switched on again, it starts afresh: nothing of before comes back.
  ASSERT_TRUE(registry->switchPlugin(probeId, true));
  EXPECT_EQ(fetched(test::testServerRequest("/echo")), std::string("200 GET /echo on ") + test::testApiHost);
  EXPECT_EQ(log->ticks, ticks);
}

} // namespace
} // namespace tallyhour::shell
