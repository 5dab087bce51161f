/*
 * Drives the shell's application context through a test Instance on a temporary data directory,
 * calling bridge commands by name and checking Reply values, the window's recorded events and the
 * settings store on disk. Workspace commands are refused until storage.initialise succeeds, while
 * theme and language work before it. Closing an instance writes pending state, so a fresh launch
 * on the same directory sees what the last one stored. Clock-dependent tests first call
 * automationStarted, which is what lets automation.setNow move the clock.
 */
#include "core/calendar/local_date.hpp"
#include "core/storage/settings_store.hpp"
#include "shell/app/handlers.hpp"
#include "tests/shell/app_test_support.hpp"
#include "tests/shell/reply_checker.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace tallyhour::shell {
namespace {

using testing::Instance;

class AppContextTest : public ::testing::Test {
protected:
  // Every launch uses the same directory, so a second instance reads what the first one stored.
  std::unique_ptr<Instance> launch() { return std::make_unique<Instance>(data.path()); }

  // Opens the settings database directly, so a test can plant raw values before launching.
  void putSetting(std::string_view key, std::string_view value)
  {
    auto settings = SettingsStore::open(data / "settings.sqlite3");
    ASSERT_TRUE(settings.has_value());
    ASSERT_TRUE(settings->set(key, value).has_value());
  }

  // Returns the keys under prefix, or none when opening or listing fails; a failed open also fails
  // the test.
  std::vector<std::string> settingKeys(std::string_view prefix)
  {
    auto settings = SettingsStore::open(data / "settings.sqlite3");
    EXPECT_TRUE(settings.has_value());
    return settings ? settings->keys(prefix).value_or(std::vector<std::string>{})
                    : std::vector<std::string>{};
  }

  testing::TempDir data;
};

TEST_F(AppContextTest, WorkspaceCommandsWaitForTheStartWhilePreferencesDoNot)
{
  auto instance = launch();
  // All four are refused before storage starts, whatever the arguments, with the same code.
  for (const char* name : {"query.mainView", "query.onboarding", "core.addProject", "core.skipOnboarding"}) {
    const Reply refused = instance->call(name, Json{{"name", "Web"}});
    EXPECT_FALSE(refused.ok) << name;
    EXPECT_EQ(refused.value["code"], "storage-not-initialized") << name;
  }
  EXPECT_TRUE(instance->call("core.setTheme", Json{{"theme", "dark"}}).ok);
  EXPECT_TRUE(instance->call("core.setLanguage", Json{{"language", "en"}}).ok);
  // An unknown theme is refused, so only the two accepted changes reach the window.
  EXPECT_FALSE(instance->call("core.setTheme", Json{{"theme", "blue"}}).ok);
  // A page reloaded in this run (after "Lock now") paints with the new choice too.
  EXPECT_EQ(instance->window.bootPreferenceChanges, 2);

  // The next start paints with the stored choice.
  instance.reset();
  instance = launch();
  // The second launch gets theme and language from storage without any storage.initialise call.
  EXPECT_EQ(instance->app.preferences().theme, "dark");
  EXPECT_EQ(instance->app.preferences().language, Language::en);
}

TEST_F(AppContextTest, UntilTheUserChoosesAThemeEachStartFollowsTheDesktop)
{
  // With no stored choice the theme follows the desktop theme passed in, which changes from dark
  // to light between starts.
  auto instance = std::make_unique<Instance>(data.path(), "dark");
  EXPECT_EQ(instance->app.preferences().theme, "dark");
  instance.reset();
  instance = std::make_unique<Instance>(data.path(), "light");
  EXPECT_EQ(instance->app.preferences().theme, "light");
  ASSERT_TRUE(instance->call("core.setTheme", Json{{"theme", "dark"}}).ok);

  instance.reset();
  // Once dark is stored, a light desktop no longer wins.
  instance = std::make_unique<Instance>(data.path(), "light");
  EXPECT_EQ(instance->app.preferences().theme, "dark");
  EXPECT_EQ(instance->window.desktopThemeQueries, 0) << "a stored choice needs no look at the desktop";
}

TEST_F(AppContextTest, AFirstStartOffersTheWizardAndWhatItStoresSurvivesARestart)
{
  auto instance = launch();
  // A fresh directory starts in database mode, with nothing migrated and revision 1.
  const Reply started = instance->call("storage.initialise", Json{{"limited", false}});
  ASSERT_TRUE(started.ok) << started.value;
  EXPECT_EQ(started.value,
            (Json{{"mode", "database"}, {"degraded", false}, {"migrated", false}, {"revision", 1}}));
  const Reply onboarding = instance->call("query.onboarding");
  ASSERT_TRUE(onboarding.ok);
  EXPECT_EQ(onboarding.value["due"], true);
  // The wizard is due and proposes a VAT rate of 19 before any company is stored.
  EXPECT_EQ(onboarding.value["company"]["vatRate"], 19);

  const Json company{{"name", "Studio Nord"}, {"address", "Hafen 1"}, {"email", "hi@studio.test"}};
  ASSERT_TRUE(
      instance->call("core.completeOnboarding", Json{{"company", company}, {"plugins", Json::object()}}).ok);
  ASSERT_TRUE(instance->call("core.addProject", Json{{"name", "Website"}}).ok);
  EXPECT_FALSE(instance->window.payloads("changed").empty());
  instance.reset(); // closing writes what is pending

  instance = launch();
  // Every launch has to initialise again before the workspace can be queried.
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  EXPECT_EQ(instance->call("query.onboarding").value["due"], false);
  const Json view = instance->call("query.settingsView").value;
  EXPECT_EQ(view["company"]["name"], "Studio Nord");
  EXPECT_EQ(view["company"]["email"], "hi@studio.test");
  EXPECT_EQ(view["settings"]["onboardingCompleted"], true);
  EXPECT_EQ(instance->call("query.mainView").value["projects"][0]["project"]["name"], "Website");
}

TEST_F(AppContextTest, UnreadableDataIsOnlySetAsideOnRequest)
{
  // A lone "{" cannot be parsed as workspace data, so initialising refuses and returns the key and
  // the raw text so they can be saved.
  putSetting("tallyhour-v1", "{");
  auto instance = launch();
  const Reply refused = instance->call("storage.initialise", Json{{"limited", false}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.value["code"], "storage-corrupt");
  EXPECT_EQ(refused.value["key"], "tallyhour-v1");
  EXPECT_EQ(refused.value["raw"], "{");
  // The name the raw text is downloaded under: the key and today's local date.
  const std::string fileName = refused.value.value("fileName", "");
  constexpr std::string_view namePrefix = "tallyhour-raw-tallyhour-v1-";
  // The name is the prefix, ten characters that must parse as a local date, and ".json"; the size
  // check leaves room for nothing else.
  ASSERT_TRUE(fileName.starts_with(namePrefix) && fileName.ends_with(".json")) << fileName;
  EXPECT_TRUE(parseLocalDate(std::string_view(fileName).substr(namePrefix.size(), 10))) << fileName;
  EXPECT_EQ(fileName.size(), namePrefix.size() + std::string_view("YYYY-MM-DD.json").size());
  EXPECT_EQ(instance->call("query.mainView").value["code"], "storage-not-initialized");

  // Trying again changes nothing.
  EXPECT_FALSE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  // The refused retry set nothing aside under the corrupt- prefix.
  EXPECT_TRUE(settingKeys("tallyhour-v1.corrupt-").empty());

  // discardCorrupt moves the raw value to one key under the corrupt- prefix. That key also starts
  // with "tallyhour-v1", so a count of 1 under that prefix means the original key is gone.
  ASSERT_TRUE(instance->call("storage.discardCorrupt", Json{{"rawSaved", false}}).ok);
  EXPECT_EQ(settingKeys("tallyhour-v1.corrupt-").size(), 1u);
  EXPECT_EQ(settingKeys("tallyhour-v1").size(), 1u) << "the original key is gone";
  // With the bad value moved away, initialising succeeds on an empty workspace.
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  EXPECT_TRUE(instance->call("query.mainView").value["projects"].empty());

  // A second discard has nothing left to set aside and is refused.
  const Reply nothingLeft = instance->call("storage.discardCorrupt", Json{{"rawSaved", true}});
  EXPECT_FALSE(nothingLeft.ok);
  EXPECT_EQ(nothingLeft.value["code"], "corrupt-not-set-aside");
}

TEST_F(AppContextTest, LimitedModeKeepsDataInTheSettingsStoreAndRaisesTheFlag)
{
  auto instance = launch();
  // Limited mode reports "fallback" and degraded, and the window receives a flags event with
  // storageDegraded raised.
  const Reply started = instance->call("storage.initialise", Json{{"limited", true}});
  ASSERT_TRUE(started.ok);
  EXPECT_EQ(started.value["mode"], "fallback");
  EXPECT_EQ(started.value["degraded"], true);
  EXPECT_EQ(instance->window.payloads("flags").back(),
            (Json{{"persistFailed", false}, {"storageDegraded", true}}));
  ASSERT_TRUE(instance->call("core.addProject", Json{{"name", "Offline"}}).ok);
  // Written by the writer thread, as in database mode.
  instance->settle();
  // After settle, the workspace key exists in the settings store.
  EXPECT_EQ(settingKeys("tallyhour-v1").size(), 1u);
}

TEST_F(AppContextTest, AChangedEventNamesTheKeysAndRecordsAnOperationTouched)
{
  auto instance = launch();
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  const auto added = instance->call("core.addProject", Json{{"name", "Named"}});
  ASSERT_TRUE(added.ok);
  const Json changed = instance->window.payloads("changed").back();
  // The event is checked against the generated bridge schema for "Changed", starting at the root
  // path "$".
  const auto checker = testing::ReplyChecker::load(std::string(TALLYHOUR_GENERATED_DIR) +
                                                   "/shell/bridge/commands.merged.json");
  EXPECT_EQ(checker.mismatch("Changed", changed, "$"), std::nullopt);
  // Adding a project changes the selected project too, so both keys are named, and ids lists only
  // the new project's id.
  EXPECT_EQ(changed["keys"], (Json{"selectedProjectId", "projects"}));
  EXPECT_EQ(changed["ids"], (Json{{"projects", {added.value["id"]}}}));
}

TEST_F(AppContextTest, TheNotesSearchFollowsEditsAndTheLanguageBetweenKeystrokes)
{
  auto instance = launch();
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  // Notes commands need the notes plugin switched on first.
  ASSERT_TRUE(
      instance->call("core.switchPlugin", Json{{"pluginId", "tallyhour.notes"}, {"enabled", true}}).ok);
  const Reply created = instance->call("core.createNote", Json::object());
  ASSERT_TRUE(created.ok) << created.value;
  const Json id = created.value["id"];
  // How often the note is among the results: 0 or 1.
  const auto found = [&](const char* query) {
    const Reply reply = instance->call("query.noteSearch", Json{{"query", query}});
    EXPECT_TRUE(reply.ok) << reply.value;
    std::size_t count = 0;
    for (const Json& result : reply.value)
      count += result["noteId"] == id ? 1 : 0;
    return count;
  };
  const auto write = [&](const char* title) {
    ASSERT_TRUE(
        instance
            ->call("core.updateNote", Json{{"noteId", id}, {"title", title}, {"body", ""}, {"projectId", ""}})
            .ok);
  };
  write("Launch plan");
  // The partial "launc" finds the title as well as the full word.
  EXPECT_EQ(found("launc"), 1U);
  EXPECT_EQ(found("launch"), 1U);
  // Searching right after the edit no longer finds the old title.
  write("Groceries");
  EXPECT_EQ(found("launch"), 0U) << "the edit between two keystrokes counts";
  EXPECT_EQ(found("groceries"), 1U);

  // A blank note's title is a text of the language.
  write("");
  ASSERT_TRUE(instance->call("core.setLanguage", Json{{"language", "en"}}).ok);
  EXPECT_EQ(found("untitled"), 1U);
  ASSERT_TRUE(instance->call("core.setLanguage", Json{{"language", "de"}}).ok);
  EXPECT_EQ(found("untitled"), 0U);
  EXPECT_EQ(found("ohne titel"), 1U);
}

// A plugin's own commands reach it only while it is on, and what it keeps between them goes with the
// workspace it was kept for.
TEST_F(AppContextTest, APluginCommandRunsOnlyWhileItsPluginIsOnAndKeepsItsCacheUntilTheWorkspaceCloses)
{
  auto instance = launch();
  // Gives "code: message" for a refusal and an empty string if a context comes back, which also
  // fails the expectation.
  const auto refusedWith = [&](std::string_view pluginId) {
    auto context = instance->app.pluginCommandContext(pluginId);
    EXPECT_FALSE(context.has_value());
    return context ? std::string() : context.error().code + ": " + context.error().message;
  };
  EXPECT_EQ(refusedWith("tallyhour.notes"), "storage-not-initialized: Storage has not been initialised");
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  EXPECT_EQ(refusedWith("tallyhour.notes"), "pluginDisabled: The notes plugin is turned off");
  // An unknown plugin id is refused with the same code as a plugin that is off.
  EXPECT_EQ(refusedWith("tallyhour.none"), "pluginDisabled: The none plugin is turned off");

  ASSERT_TRUE(
      instance->call("core.switchPlugin", Json{{"pluginId", "tallyhour.notes"}, {"enabled", true}}).ok);
  auto context = instance->app.pluginCommandContext("tallyhour.notes");
  ASSERT_TRUE(context.has_value()) << context.error().message;
  EXPECT_EQ(context->api.pluginId(), "tallyhour.notes");
  const std::int64_t revision = context->revision;
  // The 7 written into the cache is still there after another workspace command, while the
  // revision has grown with the added project.
  context->cache.get<int>() = 7;
  ASSERT_TRUE(instance->call("core.addProject", Json{{"name", "Web"}}).ok);
  auto next = instance->app.pluginCommandContext("tallyhour.notes");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->cache.get<int>(), 7);
  EXPECT_GT(next->revision, revision);
  EXPECT_EQ(next->state().projects.size(), 1U);

  // Locking closes the workspace, so contexts are refused until storage starts again; after that
  // the cache is back at 0.
  ASSERT_TRUE(instance->call("security.lock", Json::object()).ok);
  EXPECT_EQ(refusedWith("tallyhour.notes"), "storage-not-initialized: Storage has not been initialised");
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  auto reopened = instance->app.pluginCommandContext("tallyhour.notes");
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(reopened->cache.get<int>(), 0);
}

TEST_F(AppContextTest, PluginsReachTheInvoiceOperationsWithTheirRefusals)
{
  auto instance = launch();
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  ASSERT_TRUE(instance->call("core.setLanguage", Json{{"language", "en"}}).ok);
  const Reply project = instance->call("core.addProject", Json{{"name", "Web"}});
  ASSERT_TRUE(project.ok);
  // The notes plugin's API is used here without switching the plugin on.
  PluginApi& api = *instance->app.plugins().getPluginApi("tallyhour.notes").value();
  EXPECT_EQ(api.createInvoice(project.value["id"].get<std::string>(), nullptr).error().message,
            "Please fill in your company details (name and address) first.");
  EXPECT_EQ(api.deleteInvoice("i-none").error().message, "The invoice was not found.");
  EXPECT_EQ(api.markInvoiceSent("i-none").error().message, "The invoice was not found.");
}

// The invoicing view through the bridge: the chosen project's billing data follow the typed rate,
// saving goes through the project, and a project outside the list leaves the view without one.
TEST_F(AppContextTest, TheInvoicingViewReadsTheTypedRateAndFollowsTheSavedOne)
{
  auto instance = launch();
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  ASSERT_TRUE(instance->call("core.setLanguage", Json{{"language", "en"}}).ok);
  ASSERT_TRUE(
      instance->call("core.saveCompany", Json{{"changes", {{"name", "Studio"}, {"address", "Hafen 1"}}}}).ok);
  const std::string customer =
      instance->call("core.addCustomer", Json{{"name", "ACME"}, {"address", "Road 2\nBerlin"}}).value["id"];
  const std::string web = instance->call("core.addProject", Json{{"name", "Web"}}).value["id"];
  ASSERT_TRUE(
      instance->call("core.updateProject", Json{{"projectId", web}, {"changes", {{"customerId", customer}}}})
          .ok);
  // 5'400'000 ms is 1.5 h, which is the open time in the project list below.
  ASSERT_TRUE(instance
                  ->call("core.addEntry", Json{{"projectId", web},
                                               {"startTime", 1'767'600'000'000},
                                               {"durationMs", 5'400'000},
                                               {"note", ""}})
                  .ok);

  // The draft "95,5" with a decimal comma reads as 95.5. It differs from the saved rate, which is
  // not set yet, so saving is offered; the recipient line is the first line of the customer's
  // address.
  const Reply typed =
      instance->call("query.workspaceInvoicing", Json{{"projectId", web}, {"rateDraft", "95,5"}});
  ASSERT_TRUE(typed.ok);
  EXPECT_EQ(typed.value["projects"][0]["open"], "1.50 h open");
  EXPECT_EQ(typed.value["billing"]["rate"], 95.5);
  EXPECT_TRUE(typed.value["billing"]["canSave"].get<bool>());
  EXPECT_EQ(typed.value["billing"]["recipient"]["line"], "Road 2");
  EXPECT_EQ(typed.value["panel"]["blocker"]["text"],
            "Add your bank details (at least IBAN) under Settings → Invoice.");
  EXPECT_EQ(typed.value["panel"]["summary"]["hourlyRate"], "Not set");

  ASSERT_TRUE(
      instance->call("core.updateProject", Json{{"projectId", web}, {"changes", {{"hourlyRate", 95.5}}}}).ok);
  // With 95.5 saved, the draft "95.50" equals it: the input shows "95.5" and saving is no longer
  // offered.
  const Reply saved =
      instance->call("query.workspaceInvoicing", Json{{"projectId", web}, {"rateDraft", "95.50"}});
  EXPECT_EQ(saved.value["billing"]["rateInput"], "95.5");
  EXPECT_FALSE(saved.value["billing"]["canSave"].get<bool>());
  EXPECT_EQ(saved.value["panel"]["summary"]["hourlyRate"], "€95.50/h");

  // An unknown project yields no billing data and the panel's empty-state text.
  const Reply unknown = instance->call("query.workspaceInvoicing", Json{{"projectId", "missing"}});
  EXPECT_EQ(unknown.value["billing"], nullptr);
  EXPECT_EQ(unknown.value["panel"]["empty"], "Select a project on the left.");
  // A numeric rateDraft is refused; the command takes the draft only as text.
  EXPECT_FALSE(instance->call("query.workspaceInvoicing", Json{{"rateDraft", 95}}).ok);
}

TEST_F(AppContextTest, AChangeInOneInstanceReachesTheOtherAsAChangedEvent)
{
  // Both instances open the same data directory.
  auto first = launch();
  auto second = launch();
  ASSERT_TRUE(first->call("storage.initialise", Json{{"limited", false}}).ok);
  ASSERT_TRUE(second->call("storage.initialise", Json{{"limited", false}}).ok);

  ASSERT_TRUE(first->call("core.addProject", Json{{"name", "Shared"}}).ok);
  // settle lets the first instance's write finish before the second looks for outside changes.
  first->settle();
  const auto before = second->window.payloads("changed").size();
  // The check is followed by a wait, so the reload has happened before the events are counted;
  // exactly one more changed event arrives, naming projects.
  second->app.checkForExternalChanges();
  second->app.waitForExternalChanges();
  second->settle();
  const auto changed = second->window.payloads("changed");
  ASSERT_EQ(changed.size(), before + 1);
  EXPECT_NE(std::ranges::find(changed.back()["keys"], "projects"), changed.back()["keys"].end());
  EXPECT_EQ(second->call("query.mainView").value["projects"][0]["project"]["name"], "Shared");
}

} // namespace
} // namespace tallyhour::shell

namespace tallyhour::shell {
namespace {

TEST_F(AppContextTest, TheStoresHooksReachThePageAndFeedTheIdleReminder)
{
  auto instance = launch();
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  ASSERT_TRUE(instance->call("core.setLanguage", Json{{"language", "en"}}).ok);
  ASSERT_TRUE(instance->call("core.addProject", Json{{"name", "Web"}}).ok);
  ASSERT_TRUE(instance->call("core.startTimer", Json{{"note", "Away"}}).ok);
  // Adding the project and starting the timer each send one hook to the page, in that order.
  const auto hooks = instance->window.payloads("hook");
  ASSERT_EQ(hooks.size(), 2u);
  EXPECT_EQ(hooks[0]["name"], "project:created");
  EXPECT_EQ(hooks[0]["payload"]["project"]["name"], "Web");
  EXPECT_EQ(hooks[1]["name"], "timer:started");
  EXPECT_EQ(hooks[1]["payload"]["timer"]["note"], "Away");

  // Only a WebDriver session may move the clock.
  EXPECT_EQ(instance->call("automation.setNow", Json{{"now", 0}}).value["code"], "automation-only");
  instance->host.app().automationStarted();
  const Json timer = instance->call("query.timerPanel").value;
  const std::int64_t startedAt = timer["startedAt"];
  // The clock is put 20 minutes past the timer's start.
  ASSERT_TRUE(instance->call("automation.setNow", Json{{"now", startedAt + 20 * 60'000}}).ok);

  const Reply nudge = instance->call("idle.activity");
  ASSERT_TRUE(nudge.ok);
  ASSERT_TRUE(nudge.value.is_object()) << nudge.value.dump();
  // The set clock runs on from the moment it was set.
  EXPECT_NEAR(nudge.value["gapMs"].get<double>(), 20 * 60'000, 10'000);
  EXPECT_TRUE(nudge.value["message"].get<std::string>().starts_with("You were away for 20 min."))
      << nudge.value.dump();
  // Reported once per absence.
  EXPECT_TRUE(instance->call("idle.keepRunning").ok);
  // After keepRunning, further activity reports nothing and stopNow is refused, as no nudge is
  // open.
  EXPECT_EQ(instance->call("idle.activity").value, nullptr);
  EXPECT_EQ(instance->call("idle.stopNow").value["code"], "noIdleNudge");
}

TEST_F(AppContextTest, SubtractingABreakEndsTheEntryWhereTheUserLeftAndRunsOn)
{
  auto instance = launch();
  ASSERT_TRUE(instance->call("storage.initialise", Json{{"limited", false}}).ok);
  ASSERT_TRUE(instance->call("core.addProject", Json{{"name", "Web"}}).ok);
  ASSERT_TRUE(instance->call("core.startTimer", Json{{"note", "Away"}}).ok);
  instance->host.app().automationStarted();
  const std::int64_t startedAt = instance->call("query.timerPanel").value["startedAt"];
  // The last press a minute in; the window shows again half an hour later.
  ASSERT_TRUE(instance->call("automation.setNow", Json{{"now", startedAt + 60'000}}).ok);
  // Activity one minute in raises no nudge and marks where the user left.
  ASSERT_EQ(instance->call("idle.activity").value, nullptr);
  ASSERT_TRUE(instance->call("automation.setNow", Json{{"now", startedAt + 31 * 60'000}}).ok);
  // Showing the window 31 minutes in raises the nudge for the half-hour gap since that last
  // activity.
  ASSERT_TRUE(instance->call("idle.visible", Json{{"visible", true}}).value.is_object());

  const Reply restarted = instance->call("idle.subtractBreak");
  ASSERT_TRUE(restarted.ok) << restarted.value.dump();
  EXPECT_EQ(restarted.value["note"], "Away");
  // The restarted timer keeps the note and starts no earlier than 30 minutes after the first
  // start.
  EXPECT_GE(restarted.value["startedAt"].get<std::int64_t>(), startedAt + 30 * 60'000);
  // The new timer leads as the live row, above the entry that ends where the absence began.
  const Json panel = instance->call("query.evaluationPanel").value;
  ASSERT_EQ(panel["rows"].size(), 2u);
  EXPECT_TRUE(panel["rows"][0]["live"]);
  // The ended entry keeps the original start and lasts about the one minute up to the last
  // activity, within two seconds.
  EXPECT_EQ(panel["rows"][1]["startTime"], startedAt);
  EXPECT_NEAR(panel["rows"][1]["durationMs"].get<double>(), 60'000, 2'000);
  EXPECT_EQ(instance->call("query.timerPanel").value["running"], true);
}

} // namespace
} // namespace tallyhour::shell
