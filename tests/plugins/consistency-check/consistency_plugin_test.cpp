/*
 * Tests the data quality plugin through a plugin registry over a loaded store. SetUp loads a
 * workspace with known problems, routes the host callbacks into lists the tests read, and queues
 * background work instead of running it. A test sends commands through handle with a fresh command
 * context, then calls finishJobs so the worker checks its snapshot and hands its result back. The
 * test then compares the latest run in the plugin cache with a synchronous checkWorkspace of the
 * current state. Further tests cover the panel view, dismiss and undo, fix values, startup
 * notices, a team member workspace and settings normalisation.
 */
#include "plugins/consistency-check/check_view.hpp"
#include "plugins/consistency-check/commands.generated.hpp"
#include "plugins/consistency-check/consistency_plugin.hpp"
#include "plugins/consistency-check/finding_fixes.hpp"

#include "core/plugins/registry.hpp"
#include "store_fixture.hpp"

#include <deque>

namespace tallyhour::consistency_check {
namespace {

using namespace commands;

// The plugin in a registry over a real store; work for the worker waits in a queue until the test
// runs it, so the test decides what happens to the workspace meanwhile.
class ConsistencyPlugin : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    // This data yields six findings: e3 and e4 have no activity, e2 lasts zero, c1's email has no
    // @, p2 has no customer and c2 has no project. e2 starts 1772440200000 − 1772438400000 =
    // 1,800,000 ms after e1, inside e1's hour, so giving e2 a duration makes the two overlap.
    load(R"({"activityScope": "project",
             "company": {"name": "Studio", "address": "Main St 1", "email": "hi@studio.test", "iban": "DE00",
                         "vatId": "DE1"},
             "customers": [{"id": "c1", "name": "Acme", "address": "Road 1", "email": "acme.test", "number": "K1"},
                           {"id": "c2", "name": "Beta", "address": "Road 2", "email": "b@beta.test", "number": "K2"}],
             "projects": [{"id": "p1", "name": "Web", "customerId": "c1", "hourlyRate": 80},
                          {"id": "p2", "name": "App", "hourlyRate": 80}],
             "activities": [{"id": "a1", "projectId": "p1", "name": "Design"}],
             "entries": [
               {"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1772438400000, "durationMs": 3600000, "note": "x"},
               {"id": "e2", "projectId": "p1", "activityId": "a1", "startTime": 1772440200000, "durationMs": 0, "note": "x"},
               {"id": "e3", "projectId": "p1", "startTime": 1772452800000, "durationMs": 1800000, "note": "x"},
               {"id": "e4", "projectId": "p1", "startTime": 1772456400000, "durationMs": 1800000, "note": "x"}]})");
    // host is moved into the registry context below, so every callback must be set before the
    // registry is built.
    PluginHost host;
    host.showNotice = [this](std::string_view message, std::string_view kind, const Json&) {
      notices.push_back(std::string(kind) + ": " + std::string(message));
    };
    host.showEntriesInCalendar = [this](const std::vector<std::string>& ids) { calendar.push_back(ids); };
    // Each job returns the callback meant for the UI thread. Queuing the job lets a test change
    // the store between the snapshot being taken and its result arriving.
    host.services.background = [this](std::function<std::function<void()>()> work) {
      jobs.push_back(std::move(work));
    };
    std::vector<PluginManifest> plugins;
    plugins.push_back(consistencyCheckPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, type, std::move(host)}, std::move(plugins));
    api = *registry->getPluginApi(pluginId);
    cache = *registry->getPluginCache(pluginId);
  }

  PluginCommandContext context()
  {
    // A new context is made for each command, and its callback hands out a null key-value store.
    return PluginCommandContext{
        *api, *cache, *store, i18n, clock, 0, [] { return Result<KeyValueStore*>(nullptr); }};
  }

  template <class Command> Result<Json> run(const Command& command)
  {
    auto made = context();
    return handle(made, command);
  }

  // Runs the worker's jobs, and what they hand back to the UI thread, until none is left.
  void finishJobs()
  {
    // This loops until the queue is empty, because a callback can queue another job, as when a
    // result is dropped for a changed workspace and the newer state is checked.
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      // Runs the worker part, then the callback it returned.
      job()();
    }
  }

  Json view(std::string category = "all", Json open = Json::object(), bool showDismissed = false)
  {
    // The defaults give the plain panel query: category "all", no groups opened, dismissed
    // findings hidden.
    return *run(QueryConsistency{std::move(category), "", showDismissed, std::move(open)});
  }

  std::vector<std::string> latestIds()
  {
    std::vector<std::string> ids;
    // latest() is dereferenced, so call this only after a run has been kept; a dropped run leaves
    // it null.
    for (const auto& finding : cache->get<PanelMemory>().runs.latest()->findings)
      ids.push_back(finding.id);
    return ids;
  }

  std::vector<std::string> fullCheckIds()
  {
    std::vector<std::string> ids;
    // Checks the current store state on this thread, with the overlap scope from the stored
    // settings. A kept worker result must list the same ids in the same order.
    for (const auto& finding :
         checkWorkspace(store->state(), type, readSettings(store->state()).overlapScope))
      ids.push_back(finding.id);
    return ids;
  }

  // Gives null Json when the settings have no such key.
  Json dismissed() { return api->getPluginSettings()->value("dismissedIssueIds", Json()); }

  // SetUp reads this when it builds the registry, so a subclass must set it before calling the
  // base SetUp.
  WorkspaceType type = WorkspaceType::self_managed;
  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  PluginCache* cache = nullptr;
  std::deque<std::function<std::function<void()>()>> jobs;
  std::vector<std::string> notices;
  std::vector<std::vector<std::string>> calendar;
};

TEST_F(ConsistencyPlugin, RegistersItsActionPanelHookAndCommand)
{
  EXPECT_TRUE(registry->getDiagnostics().empty());
  const auto actions = registry->getHeaderActions();
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_EQ(actions[0]["label"], "Open data quality");
  EXPECT_EQ(registry->getPanels()[0]["view"], "ConsistencyCheckPanel");
  // The command answers without any queued job running: two errors, one warning and three tips,
  // the six findings the fixture data holds.
  EXPECT_EQ(*registry->executeCommand("datenqualitaet", Json::array(), ""), "2 errors, 1 warnings, 3 tips.");
}

TEST_F(ConsistencyPlugin, ARunIsKeptOnlyWhenTheWorkspaceHasNotMovedOn)
{
  ASSERT_TRUE(run(CoreRunConsistencyCheck{}));
  // Starting a run stores its time from the fixed clock. Until the worker answers, the view shows
  // the run as running and not yet checked.
  EXPECT_EQ(api->getPluginSettings()->value("lastRunAt", Json()), clock.now());
  EXPECT_EQ(view()["running"], true);
  EXPECT_EQ(view()["checked"], false);
  // The workspace changes while the worker checks the snapshot: its result is dropped and the newer
  // state is checked.
  ASSERT_TRUE(store->updateCustomer("c1", {{"email", "ap@acme.test"}}));
  ASSERT_EQ(jobs.size(), 1U);
  // Only the first job and its callback run here, so the test can see that the result was dropped
  // and another job queued before anything else runs.
  jobs.front()()();
  jobs.pop_front();
  EXPECT_EQ(cache->get<PanelMemory>().runs.latest(), nullptr);
  ASSERT_EQ(jobs.size(), 1U);
  // A change to the plugin's own settings is not one the check reads.
  ASSERT_TRUE(run(CoreDismissConsistencyFindings{std::nullopt, "entry.no-activity"}));
  finishJobs();
  EXPECT_EQ(view()["running"], false);
  // The kept run saw the new email, so c1's invalid-email finding is gone.
  EXPECT_EQ(latestIds(), fullCheckIds());
  EXPECT_EQ(std::ranges::count(latestIds(), "customer.invalid-email:c1"), 0);
}

TEST_F(ConsistencyPlugin, AfterAFixTheFindingsEqualAFullCheck)
{
  ASSERT_TRUE(run(CoreRunConsistencyCheck{}));
  finishJobs();
  // Each row names the finding to fix, the value sent, an id that must disappear and an id that
  // must newly appear (empty when none).
  const struct {
    const char* finding;
    const char* value;
    const char* gone;   // found before, not after
    const char* gained; // found after, not before
  } fixes[] = {
      // A customer given to a project is no longer without one.
      {"project.no-customer:p2", "c2", "customer.no-project:c2", ""},
      // A duration that makes the entry overlap its neighbour changes the clusters.
      {"entry.zero-duration:e2", "60", "entry.zero-duration:e2", "entry.overlap:e1+e2"},
      {"entry.no-activity:e3", "a1", "entry.no-activity:e3", ""},
      {"customer.invalid-email:c1", "ap@acme.test", "customer.invalid-email:c1", ""},
  };
  for (const auto& fix : fixes) {
    const auto before = latestIds();
    ASSERT_TRUE(run(CoreApplyConsistencyFix{fix.finding, fix.value})) << fix.finding;
    // Until the worker answers, the fixed finding is no longer shown.
    const auto shown = view();
    for (const auto& group : shown["groups"])
      for (const auto& row : group["findings"])
        EXPECT_NE(row["id"], fix.finding);
    finishJobs();
    // After each fix the kept run must equal a full check, so the fix and the rerun agree on every
    // finding, not only the fixed one.
    EXPECT_EQ(latestIds(), fullCheckIds()) << fix.finding;
    EXPECT_EQ(std::ranges::count(before, fix.gone), 1) << fix.finding;
    EXPECT_EQ(std::ranges::count(latestIds(), fix.gone), 0) << fix.finding;
    if (*fix.gained) {
      EXPECT_EQ(std::ranges::count(before, fix.gained), 0) << fix.finding;
      EXPECT_EQ(std::ranges::count(latestIds(), fix.gained), 1) << fix.finding;
    }
  }
  // The "60" minute fix on e2 is stored as 60 × 60,000 = 3,600,000 ms.
  EXPECT_EQ(store->findEntry("e2")->durationMs, 3'600'000);
}

TEST_F(ConsistencyPlugin, RefusedFixesChangeNothing)
{
  ASSERT_TRUE(run(CoreRunConsistencyCheck{}));
  finishJobs();
  // A copy of the state taken before the refusals. Each row must fail with its own code and leave
  // the store exactly as it was.
  const WorkspaceState before = store->state();
  const struct {
    const char* finding;
    const char* value;
    const char* code;
  } refused[] = {
      {"entry.zero-duration:e2", "0", "invalidFixValue"},
      {"entry.zero-duration:e2", "-5", "invalidFixValue"},
      {"project.no-customer:p2", " ", "invalidFixValue"},
      {"customer.no-project:c2", "x", "invalidFixValue"},
      {"project.no-customer:p2", "ghost", "selectedCustomerNotFound"},
      {"entry.no-activity:nothing", "a1", "findingNotFound"},
  };
  for (const auto& row : refused) {
    const auto result = run(CoreApplyConsistencyFix{row.finding, row.value});
    ASSERT_FALSE(result) << row.finding << " " << row.value;
    EXPECT_EQ(result.error().code, row.code) << row.finding << " " << row.value;
  }
  EXPECT_EQ(store->state(), before);
}

TEST_F(ConsistencyPlugin, FixValuesTakeADecimalCommaAndMustBeAboveZero)
{
  const struct {
    const char* text;
    std::optional<std::int64_t> duration;
  } minutes[] = {
      {"90", 5'400'000},          {"1,5", 90'000},         {" 2.25 ", 135'000},   {"0", std::nullopt},
      {"0,000001", std::nullopt}, {"-3", std::nullopt},    {"1e3", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt},         {"1,2,3", std::nullopt}, {"inf", std::nullopt}};
  // "90" gives 90 × 60,000 = 5,400,000 ms. "1,5" reads the comma as a decimal point: 1.5 × 60,000
  // = 90,000 ms. " 2.25 " is trimmed first. "0,000001" is above zero yet gives only 0.06 ms, and
  // it is refused, as are exponents, infinity, empty text and more than one comma.
  for (const auto& row : minutes)
    EXPECT_EQ(minutesToDuration(row.text), row.duration) << row.text;
  // parseFixNumber reads the comma as a decimal point too.
  EXPECT_EQ(parseFixNumber("85,50"), 85.5);
  // An action fix takes no text, a text fix refuses whitespace alone, and a multiline fix accepts
  // line breaks.
  EXPECT_TRUE(validFixValue(FixKind::action, ""));
  EXPECT_FALSE(validFixValue(FixKind::text, " \n"));
  EXPECT_TRUE(validFixValue(FixKind::multiline, "Road 1\n12345 Town"));
}

TEST_F(ConsistencyPlugin, DismissThenUndoLeavesTheDismissedIdsAsBefore)
{
  // A foreign dismissed id and an unrelated key are stored first. Undo must bring back exactly
  // these and leave "other" untouched.
  ASSERT_TRUE(api->setPluginSettings({{"dismissedIssueIds", Json::array({"older:x"})}, {"other", 1}}));
  ASSERT_TRUE(run(CoreRunConsistencyCheck{}));
  finishJobs();
  const auto before = dismissed();

  // The command returns a count: 1 here, for the one finding dismissed.
  EXPECT_EQ(*run(CoreDismissConsistencyFindings{"entry.zero-duration:e2", std::nullopt}), 1);
  EXPECT_EQ(view()["counts"]["dismissed"], 1);
  // Restore with no id undoes the last dismissal.
  EXPECT_EQ(*run(CoreRestoreConsistencyFindings{}), 1);
  EXPECT_EQ(dismissed(), before);

  // A group: every finding of the rule that is not dismissed yet.
  EXPECT_EQ(*run(CoreDismissConsistencyFindings{"entry.no-activity:e3", std::nullopt}), 1);
  // e3 is already dismissed, so the group dismissal adds only e4 and returns 1. New ids are
  // appended after the older ones.
  EXPECT_EQ(*run(CoreDismissConsistencyFindings{std::nullopt, "entry.no-activity"}), 1);
  EXPECT_EQ(dismissed(), Json::array({"older:x", "entry.no-activity:e3", "entry.no-activity:e4"}));
  EXPECT_EQ(*run(CoreRestoreConsistencyFindings{}), 1);
  // Undoing the group removed only e4, so e3 is restored by its id.
  EXPECT_EQ(*run(CoreRestoreConsistencyFindings{"entry.no-activity:e3"}), 1);
  EXPECT_EQ(dismissed(), before);
  EXPECT_EQ(api->getPluginSettings()->value("other", 0), 1);
  // Nothing left to undo.
  EXPECT_EQ(*run(CoreRestoreConsistencyFindings{}), 0);
}

TEST_F(ConsistencyPlugin, TheViewGroupsCountsAndPagesTheFindings)
{
  ASSERT_TRUE(run(CoreRunConsistencyCheck{}));
  finishJobs();
  auto all = view();
  // The six findings are no activity on e3 and e4, zero duration on e2, invalid email on c1, no
  // customer on p2 and no project on c2.
  EXPECT_EQ(all["counts"], (Json{{"error", 2}, {"warning", 1}, {"tip", 3}, {"total", 6}, {"dismissed", 0}}));
  EXPECT_EQ(all["head"]["summary"], "6 findings in 5 groups");
  // The group of two stays closed until opened; a single finding's group is always open.
  const auto group = [](const Json& view, std::string_view rule) {
    for (const auto& group : view["groups"])
      if (group["rule"] == rule)
        return group;
    return Json();
  };
  EXPECT_EQ(group(all, "entry.no-activity")["open"], false);
  EXPECT_EQ(group(all, "entry.no-activity")["canDismiss"], true);
  EXPECT_EQ(group(all, "entry.zero-duration")["open"], true);
  // The fix value "0" matches e2's zero duration, and start is e2's start time.
  const auto zero = group(all, "entry.zero-duration")["findings"][0];
  EXPECT_EQ(
      zero["fix"],
      (Json{{"kind", "minutes"}, {"value", "0"}, {"placeholder", "Minutes"}, {"choices", Json::array()}}));
  EXPECT_EQ(zero["start"], 1772440200000);
  EXPECT_EQ(group(all, "customer.invalid-email")["explanation"],
            "The stored address “acme.test” has no @ and is probably wrong.");
  // The open map gives the entry.no-activity group the value 1. The group then lists one of its
  // two findings and reports one more. Its choices are the activities of the entry's project p1,
  // which is only a1 "Design".
  const auto opened = group(view("entries", {{"entry.no-activity", 1}}), "entry.no-activity");
  EXPECT_EQ(opened["findings"].size(), 1U);
  EXPECT_EQ(opened["more"], 1);
  EXPECT_EQ(opened["findings"][0]["fix"]["choices"], Json::parse(R"([{"value": "a1", "label": "Design"}])"));
  EXPECT_EQ(opened["findings"][0]["fix"]["placeholder"], "Please choose …");

  // Dismissed: hidden, or shown marked and without a fix.
  ASSERT_TRUE(run(CoreDismissConsistencyFindings{"entry.zero-duration:e2", std::nullopt}));
  EXPECT_TRUE(group(view("entries"), "entry.zero-duration").is_null());
  const auto shown = group(view("entries", Json::object(), true), "entry.zero-duration")["findings"][0];
  EXPECT_EQ(shown["dismissed"], true);
  EXPECT_EQ(shown["fix"], nullptr);

  // Empty states: a category without findings, then none at all.
  EXPECT_EQ(view("invoices")["empty"],
            (Json{{"title", "No findings in “Invoices”"},
                  {"text", "No data issues were found in this category right now."}}));
  // A dismissal with neither id nor rule must succeed. The loop then dismisses every group from
  // the first view, so nothing is left to show.
  ASSERT_TRUE(run(CoreDismissConsistencyFindings{}));
  for (const auto& row : all["groups"])
    ASSERT_TRUE(run(CoreDismissConsistencyFindings{std::nullopt, row["rule"].get<std::string>()}));
  EXPECT_EQ(view()["empty"]["title"], "No data issues found");
}

TEST_F(ConsistencyPlugin, ScopeChangesAreStoredAndCheckedAgain)
{
  // Moves e3 to 10 minutes after e1 starts. e1 covers 0–60 minutes and e3 covers 10–40, both on
  // p1, so the default "all" scope reports them as overlapping.
  ASSERT_TRUE(store->updateEntry("e3", {{"startTime", 1772438400000 + 600'000}}));
  ASSERT_TRUE(run(CoreRunConsistencyCheck{}));
  finishJobs();
  EXPECT_EQ(std::ranges::count(latestIds(), "entry.overlap:e1+e3"), 1);
  // e1 has activity a1 and e3 has none, so under the "activity" scope they no longer overlap.
  // Storing the scope queues a new run, which finishJobs completes.
  ASSERT_TRUE(run(CoreSetConsistencySettings{std::nullopt, "activity"}));
  EXPECT_EQ(api->getPluginSettings()->value("overlapScope", ""), "activity");
  finishJobs();
  EXPECT_EQ(std::ranges::count(latestIds(), "entry.overlap:e1+e3"), 0);
  ASSERT_TRUE(run(CoreShowConsistencyInCalendar{"entry.zero-duration:e2"}));
  // This reruns under "all" so that the overlap finding is in the latest run again before it is
  // shown in the calendar.
  ASSERT_TRUE(run(CoreSetConsistencySettings{std::nullopt, "all"}));
  finishJobs();
  ASSERT_TRUE(run(CoreShowConsistencyInCalendar{"entry.overlap:e1+e3"}));
  // The calendar receives each finding's entry ids: one id for a zero duration, both ids for an
  // overlap.
  EXPECT_EQ(calendar, (std::vector<std::vector<std::string>>{{"e2"}, {"e1", "e3"}}));
}

TEST_F(ConsistencyPlugin, StartupNoticeOnlyForErrorsThatAreNotDismissed)
{
  const struct {
    Json settings;
    std::vector<std::string> notices;
  } cases[] = {
      {Json::object(),
       {"info: Data quality: 2 critical error(s) in your data. Open the data check for details."}},
      {{{"notifyOnStartup", false}}, {}},
      {{{"dismissedIssueIds", Json::array({"entry.zero-duration:e2"})}},
       {"info: Data quality: 1 critical error(s) in your data. Open the data check for details."}},
      {{{"dismissedIssueIds", Json::array({"entry.zero-duration:e2", "customer.invalid-email:c1"})}}, {}},
  };
  // Each case's settings replace the previous ones; if they merged, case two's false would remain
  // and the later notices would not appear. The errors counted are the undismissed ones, zero
  // duration on e2 and the invalid email on c1, so dismissing both leaves no notice.
  for (const auto& row : cases) {
    notices.clear();
    ASSERT_TRUE(api->setPluginSettings(row.settings));
    registry->emitHook("app:ready", Json::object());
    finishJobs();
    EXPECT_EQ(notices, row.notices) << row.settings.dump();
  }
}

class TeamMemberConsistency : public ConsistencyPlugin {
protected:
  void SetUp() override
  {
    // The type must be set before the base SetUp, which passes it into the registry context.
    type = WorkspaceType::team_member;
    ConsistencyPlugin::SetUp();
  }
};

TEST_F(TeamMemberConsistency, NoCompanyOrMasterDataFindingsAndNoFixesItMayNotMake)
{
  ASSERT_TRUE(run(CoreRunConsistencyCheck{}));
  finishJobs();
  for (const auto& id : latestIds())
    EXPECT_TRUE(id.starts_with("entry.") || id.starts_with("project.no-billable")) << id;
  // A team member's run holds no customer finding, so a fix for one is refused as not found rather
  // than applied.
  EXPECT_EQ(run(CoreApplyConsistencyFix{"customer.invalid-email:c1", "a@b"}).error().code, "findingNotFound");
}

TEST(ConsistencySettings, AnyStoredValueBecomesValidSettings)
{
  const struct {
    const char* stored;
    const char* normalised;
  } cases[] = {
      {"null",
       R"({"dismissedIssueIds": [], "lastRunAt": 0, "notifyOnStartup": true, "overlapScope": "all"})"},
      {R"({"dismissedIssueIds": ["a", "", 3, "a", "b"], "lastRunAt": 17, "notifyOnStartup": false,
           "overlapScope": "project"})",
       R"({"dismissedIssueIds": ["a", "b"], "lastRunAt": 17, "notifyOnStartup": false, "overlapScope": "project"})"},
      {R"({"dismissedIssueIds": "a", "lastRunAt": -4, "notifyOnStartup": 0, "overlapScope": "Activity"})",
       R"({"dismissedIssueIds": [], "lastRunAt": 0, "notifyOnStartup": true, "overlapScope": "all"})"},
      {R"({"lastRunAt": "17", "notifyOnStartup": null, "overlapScope": "activity"})",
       R"({"dismissedIssueIds": [], "lastRunAt": 0, "notifyOnStartup": true, "overlapScope": "activity"})"},
  };
  // Null becomes the defaults. The dismissed list keeps only non-empty strings, once each and in
  // order. Wrong types, a negative time and a differently cased scope fall back to the defaults,
  // while "activity" stays. Normalising the written JSON again gives equal settings.
  for (const auto& row : cases) {
    const auto settings = normaliseSettings(Json::parse(row.stored));
    EXPECT_EQ(settingsJson(settings, Json()), Json::parse(row.normalised)) << row.stored;
    EXPECT_EQ(normaliseSettings(settingsJson(settings, Json())), settings) << row.stored;
  }
  // settingsJson keeps the keys of the given base that it does not write itself.
  EXPECT_EQ(settingsJson(CheckSettings{}, {{"keep", 1}})["keep"], 1);
}

} // namespace
} // namespace tallyhour::consistency_check
