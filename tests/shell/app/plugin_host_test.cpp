/*
 * Checks what the window offers a plugin through the API of the registered tallyhour.notes plugin.
 * SetUp initialises storage, adds a project and enables the plugin, so api() always finds it. Some
 * calls answer only when the page replies or the event loop turns, and turnUntil runs the loop
 * until a condition holds.
 */
#include "core/storage/settings_store.hpp"
#include "tests/shell/app_test_support.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tallyhour::shell {
namespace {

// What the window offers a plugin, seen through a registered plugin's API in a started instance.
class PluginHostOfTheWindow : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(instance.call("storage.initialise", Json{{"limited", false}}).ok);
    ASSERT_TRUE(instance.call("core.addProject", Json{{"name", "Website"}}).ok);
    ASSERT_TRUE(instance.call("core.switchPlugin", Json{{"pluginId", pluginId}, {"enabled", true}}).ok);
  }

  // value() on the lookup result assumes SetUp enabled the plugin.
  PluginApi& api() { return *instance.app.plugins().getPluginApi(pluginId).value(); }

  // Runs one loop task at a time and sleeps a millisecond when none is ready, giving up after 60
  // seconds; the final check decides the result.
  template <class Done> bool turnUntil(Done done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      if (!instance.loop.runOne())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  static constexpr const char* pluginId = "tallyhour.notes";
  testing::TempDir data;
  testing::Instance instance{data.path()};
};

TEST_F(PluginHostOfTheWindow, APluginWaitsForThePageToDraw)
{
  int drawn = 0;
  // The callback waits for the page: flushUi sends one request carrying an id, and only the page's
  // reply with that id runs it.
  ASSERT_TRUE(api().app().flushUi([&] { ++drawn; }));
  const auto asked = instance.window.payloads("flushUi");
  ASSERT_EQ(asked.size(), 1U);
  EXPECT_EQ(drawn, 0);
  ASSERT_TRUE(instance.call("core.pluginUiFlushed", Json{{"id", asked[0]["id"]}}).ok);
  EXPECT_EQ(drawn, 1);
  // Each wait is answered once.
  ASSERT_TRUE(instance.call("core.pluginUiFlushed", Json{{"id", asked[0]["id"]}}).ok);
  EXPECT_EQ(drawn, 1);
}

TEST_F(PluginHostOfTheWindow, APluginsKeysLiveInTheSettingsStoreUnderItsId)
{
  ASSERT_TRUE(api().settingsKeys().set("view", "compact"));
  ASSERT_TRUE(api().temporaryKeys().set("draft", "text"));
  KeyValueStore* settings = instance.app.settingsStore().value();
  EXPECT_EQ(settings->get("tallyhour.notes.view").value(), "compact");
  // Temporary keys are not written to the settings store, while the plugin still reads them back.
  EXPECT_EQ(settings->get("tallyhour.notes.draft").value(), std::nullopt);
  EXPECT_EQ(api().temporaryKeys().get("draft").value(), "text");
}

TEST_F(PluginHostOfTheWindow, APluginsBackupIsThePlainDocumentOfTheWorkspace)
{
  std::optional<Result<Json>> made;
  ASSERT_TRUE(api().app().createBackup(false, [&](Result<Json> document) { made = std::move(document); }));
  ASSERT_TRUE(turnUntil([&] { return made.has_value(); }));
  ASSERT_TRUE(*made);
  EXPECT_EQ((**made)["data"]["projects"][0]["name"], "Website");
  EXPECT_FALSE((**made).contains("encryption"));
}

TEST_F(PluginHostOfTheWindow, ClearingAllWaitsUntilThePluginsCallReturned)
{
  ASSERT_TRUE(api().app().clearAll());
  // The plugin is still running: its registry and workspace stay until the loop turns.
  EXPECT_TRUE(instance.app.started());
  EXPECT_TRUE(instance.window.payloads("dataCleared").empty());
  ASSERT_TRUE(turnUntil([&] { return !instance.window.payloads("dataCleared").empty(); }));
  EXPECT_FALSE(instance.app.started());
  EXPECT_EQ(instance.window.payloads("dataCleared")[0], Json({{"error", nullptr}}));
  // After the clear, storage must be initialised again, and it starts empty.
  ASSERT_TRUE(instance.call("storage.initialise", Json{{"limited", false}}).ok);
  EXPECT_TRUE(instance.app.store().state().projects.empty());
}

} // namespace
} // namespace tallyhour::shell
