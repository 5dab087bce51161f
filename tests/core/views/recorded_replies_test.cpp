// Records what the core answers to scripted calls of the user interface and keeps those answers as
// the fixtures the interface's tests replay (ui/tests/fixtures). A changed answer fails here until
// the fixtures are written again with TALLYHOUR_REGENERATE_FIXTURES=1, so the interface's tests
// never run against answers the core no longer gives.

#include "billing/views/invoice_panel_view.hpp"
#include "billing/views/workspace_invoicing_view.hpp"
#include "core/crypto/passwords.hpp"
#include "core/entries/entry_notices.hpp"
#include "core/model/serialise.hpp"
#include "core/onboarding/onboarding.hpp"
#include "core/plugins/plugins_view.hpp"
#include "core/timer/timer_notices.hpp"
#include "core/views/activity_draft_view.hpp"
#include "core/views/activity_list_view.hpp"
#include "core/views/blocked_area_draft_view.hpp"
#include "core/views/blocked_area_list_view.hpp"
#include "core/views/entry_draft_view.hpp"
#include "core/views/evaluation_panel_view.hpp"
#include "core/views/master_data_views.hpp"
#include "core/views/project_draft_view.hpp"
#include "core/views/settings_draft_view.hpp"
#include "core/views/settings_search_view.hpp"
#include "core/views/timer_panel_view.hpp"

#include "store_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

// One call of the interface as the fixtures record it: `name` picks the branch in dispatch and
// `args` is what the handler reads; args default to an empty object, so lookups with a fallback
// take the fallback.
struct Call {
  std::string name;
  Json args = Json::object();
};

// One recorded run: the workspace text it starts from, the type it is viewed as, and the calls
// replayed; record turns it into a first state, then one command entry and one further state per
// command.
struct Scenario {
  std::string name;
  const char* workspace;
  WorkspaceType type;
  // Asked in every state: the queries the interface makes while the scenario runs.
  std::vector<Call> queries;
  // Run one after the other; each leads to the next state.
  std::vector<Call> commands;
  // The plugins the wizard offers (none are registered in the program yet).
  Json offeredPlugins = Json::array();
  // How far the clock moves on after each command: a timer must run a moment before it stops.
  Time clockStepMs = 0;
};

// Converts the project list a move answers with, in its new order, into JSON records for the
// reply.
Json records(const std::vector<Project>& projects)
{
  Json list = Json::array();
  for (const auto& project : projects)
    list.push_back(toJson(project));
  return list;
}

// A refusal as the page receives it: the code, the translated message and the details beside them.
Json refused(const Error& error)
{
  // Details are merged into the same object after code and message, so a detail with either name
  // would replace them.
  Json body{{"code", error.code}, {"message", error.message}};
  for (const auto& [name, value] : error.details)
    body[name] = value;
  return Json{{"ok", false}, {"error", std::move(body)}};
}

// Wraps a result in the envelope the page receives: ok with the converted value, or the refusal
// built from the error; convert runs only on success.
template <class T, class Convert> Json answer(const Result<T>& result, Convert convert)
{
  return result ? Json{{"ok", true}, {"value", convert(*result)}} : refused(result.error());
}

Json ok(Json value)
{
  return Json{{"ok", true}, {"value", std::move(value)}};
}

// The same envelope for calls that return nothing: success carries a null value.
Json answer(const Result<void>& result)
{
  return result ? ok(nullptr) : refused(result.error());
}

// A view into the string held in args, valid only as long as args is; an absent key gives no
// value, and a present key must hold a string or get_ref throws.
std::optional<std::string_view> optionalText(const Json& args, const char* key)
{
  return args.contains(key) ? std::optional<std::string_view>(args[key].get_ref<const std::string&>())
                            : std::nullopt;
}

// The timer, entry and blocked-area commands, called as their handlers call them; null for others.
std::optional<Json> dispatchWorkArea(WorkspaceStore& store, const I18n& i18n, Time now, const Call& call)
{
  const Json& a = call.args;
  // A missing text argument reads as an empty string, so a call without an id passes an empty id
  // to the store instead of failing here.
  const auto text = [&](const char* key) { return a.value(key, std::string()); };
  const auto record = [](const auto& value) { return toJson(value); };
  if (call.name == "query.timerPanel")
    return ok(timerPanelView(store, i18n, now));
  if (call.name == "query.evaluationPanel") {
    // The window's offset defaults to 0 and its limit to whatever a default EvaluationWindow
    // holds.
    return ok(evaluationPanelView(
        store, i18n, now, parseEvaluationFilters(a.value("filters", Json::object())),
        EvaluationWindow{a.value("offset", std::int64_t{0}), a.value("limit", EvaluationWindow{}.limit)}));
  }
  if (call.name == "query.invoicePanel")
    return ok(invoicePanelView(store, {}));
  if (call.name == "query.workspaceInvoicing") {
    // Unlike text, this keeps an absent key apart from an empty one, so the view receives no value
    // rather than an empty string when the key is missing.
    const auto optional = [&](const char* key) {
      return a.contains(key) ? std::optional<std::string>(text(key)) : std::nullopt;
    };
    return ok(workspaceInvoicingView(store, {optional("projectId"), optional("rateDraft")}, {}));
  }
  if (call.name == "query.entryDraft")
    return ok(entryFormView(store, i18n, now, a["draft"], text("change")));
  if (call.name == "query.blockedAreas")
    return ok(blockedAreaListView(store, i18n, now));
  if (call.name == "query.blockedAreaDraft")
    return ok(blockedAreaFormView(store, now, a["draft"], text("change")));
  if (call.name == "core.enforceBlockedAreas") {
    // Runs enforcement without an explicit time; the reply value is null when nothing was stopped,
    // and otherwise carries the stopped entry, the occurrence and the notice for it.
    const auto stopped = store.enforceBlockedAreas(std::nullopt);
    return ok(stopped ? Json{{"entry", toJson(stopped->entry)},
                             {"occurrence", occurrenceJson(stopped->occurrence)},
                             {"notice", blockedStopNotice(i18n, *stopped)}}
                      : Json(nullptr));
  }
  // billable is passed only when the call names it; otherwise the store receives no value for it.
  if (call.name == "core.startTimer")
    return answer(store.startTimer({text("note"), text("activityId"),
                                    a.contains("billable") ? std::optional<bool>(a["billable"].get<bool>())
                                                           : std::nullopt}),
                  record);
  if (call.name == "core.stopTimer")
    return answer(store.stopTimer(a.contains("stoppedAt") ? std::optional<Time>(a["stoppedAt"].get<Time>())
                                                          : std::nullopt),
                  record);
  if (call.name == "core.restartEntry")
    return answer(store.restartEntry(text("entryId")), record);
  if (call.name == "core.addEntry")
    return answer(store.addEntry({text("projectId"), text("activityId"), a["startTime"].get<Time>(),
                                  a["durationMs"].get<Time>(), text("note"),
                                  a.contains("billable") ? std::optional<bool>(a["billable"].get<bool>())
                                                         : std::nullopt}),
                  record);
  if (call.name == "core.updateEntry")
    return answer(store.updateEntry(text("entryId"), a["changes"]), record);
  if (call.name == "core.deleteEntry")
    return answer(store.deleteEntry(text("entryId")));
  if (call.name == "core.addBlockedArea")
    return answer(store.addBlockedArea(a["area"]), record);
  if (call.name == "core.updateBlockedArea")
    return answer(store.updateBlockedArea(text("areaId"), a["changes"]), record);
  if (call.name == "core.setBlockedAreaLocked")
    return answer(store.setBlockedAreaLocked(text("areaId"), a["locked"].get<bool>()), record);
  if (call.name == "core.deleteBlockedArea")
    return answer(store.deleteBlockedArea(text("areaId")));
  if (call.name == "core.deleteBlockedOccurrence")
    return answer(store.deleteBlockedOccurrence(text("areaId"), text("date")));
  // Any other name falls through to the list in dispatch.
  return std::nullopt;
}

// The bridge's core commands, called as their handlers call them.
Json dispatch(WorkspaceStore& store, const I18n& i18n, Time now, const Scenario& scenario, const Call& call)
{
  // Work-area calls are tried first; only names that function does not know reach the checks
  // below.
  if (auto workArea = dispatchWorkArea(store, i18n, now, call))
    return std::move(*workArea);
  const WorkspaceType type = scenario.type;
  const Json& a = call.args;
  const auto text = [&](const char* key) { return a.value(key, std::string()); };
  const auto project = [](const Project& p) { return toJson(p); };
  if (call.name == "query.mainView")
    return ok(mainView(store, type, a.value("projectLimit", projectRowsPage)));
  if (call.name == "query.settingsView")
    return ok(settingsView(store, type));
  if (call.name == "query.settingsSearch")
    return ok(settingsSearchView(type, Json::array(), i18n, text("query")));
  if (call.name == "query.customers")
    return ok(customersView(store));
  if (call.name == "query.settingsDraft")
    return ok(settingsDraftView(store, a["company"], a["settings"], a["customer"]));
  if (call.name == "query.projectDraft")
    return ok(projectDraftView(a["changes"]));
  if (call.name == "query.onboardingDraft") {
    // The reply holds the problem the onboarding check found, or null when it found none.
    const auto problem = onboardingProblem(a["company"]);
    return ok(Json{{"problem", problem ? Json(*problem) : Json(nullptr)}});
  }
  if (call.name == "query.onboarding")
    return ok(onboardingView(store.state(), scenario.offeredPlugins));
  if (call.name == "query.pluginContributions") {
    // The interface's tests meet no plugins; the plugins' own views have tests of their own.
    const testing::FixedClock clock(now);
    PluginRegistry plugins(PluginRegistryContext{store, clock, i18n, type, {}}, {});
    return ok(pluginContributions(plugins));
  }
  if (call.name == "query.projectActivities")
    return ok(projectActivityListView(store, type, text("projectId"), a["includeArchived"].get<bool>()));
  if (call.name == "query.activityDraft")
    return ok(activityDraftView(store, text("projectId"), text("activityId"), a["draft"]));
  if (call.name == "core.addProject")
    return answer(store.addProject(a["name"].get<std::string>()), project);
  if (call.name == "core.cloneProject")
    return answer(store.cloneProject(a["projectId"].get<std::string>()), project);
  if (call.name == "core.updateProject")
    return answer(store.updateProject(a["projectId"].get<std::string>(), a["changes"]), project);
  if (call.name == "core.moveProject")
    return answer(store.moveProject(a["projectId"].get<std::string>(), optionalText(a, "beforeProjectId")),
                  records);
  if (call.name == "core.selectProject")
    return answer(store.selectProject(a["projectId"].get<std::string>()));
  if (call.name == "core.deleteProject")
    return answer(store.deleteProject(a["projectId"].get<std::string>()));
  if (call.name == "core.saveCompany")
    return answer(store.saveCompany(a["changes"]), [](const CompanyProfile& c) { return toJson(c); });
  // saveSettings returns the settings themselves rather than a Result, so its reply is always ok.
  if (call.name == "core.saveSettings")
    return ok(toJson(store.saveSettings(a["changes"])));
  if (call.name == "core.addCustomer")
    return answer(store.addCustomer({text("name"), text("address"), text("email"), text("number")}),
                  [](const Customer& c) { return toJson(c); });
  if (call.name == "core.updateCustomer")
    return answer(store.updateCustomer(text("customerId"), a["changes"]),
                  [](const Customer& c) { return toJson(c); });
  if (call.name == "core.deleteCustomer")
    return answer(store.deleteCustomer(text("customerId")));
  // One converter serves add, update and archive, which all answer with the activity.
  const auto activity = [](const Activity& added) { return toJson(added); };
  if (call.name == "core.addActivity")
    return answer(
        store.addActivity(text("projectId"), text("name"), a["billable"].get<bool>(), a["hourlyRate"]),
        activity);
  if (call.name == "core.updateActivity")
    return answer(store.updateActivity(text("activityId"), a["changes"]), activity);
  if (call.name == "core.archiveActivity")
    return answer(store.archiveActivity(text("activityId")), activity);
  if (call.name == "core.setActivityScope")
    return answer(store.setActivityScope(text("scope")),
                  [](ActivityScope scope) { return Json(name(scope)); });
  if (call.name == "core.removeUnusedProjectActivities")
    return answer(store.removeUnusedProjectActivities(), [](int removed) { return Json(removed); });
  if (call.name == "core.completeOnboarding") {
    // Only the ids of the offered plugins go to completeOnboarding, beside the plugins the wizard
    // chose.
    std::vector<std::string> offered;
    for (const auto& plugin : scenario.offeredPlugins)
      offered.push_back(plugin["id"]);
    return answer(completeOnboarding(store, a["company"], a["plugins"], offered));
  }
  if (call.name == "core.skipOnboarding") {
    // Skipping has no result to report, so the reply is always a bare ok.
    skipOnboarding(store);
    return ok(nullptr);
  }
  // An unknown call name fails the test but still yields a null reply, so the rest of the scenario
  // is recorded and can be inspected.
  ADD_FAILURE() << "no recording for " << call.name;
  return nullptr;
}

// Builds a fresh store per scenario and records the reply of every query in every state, together
// with each command's reply and the state keys it changed.
class RecordedReplies : public testing::StoreFixture {
protected:
  // Each scenario on a store of its own, its ids counted from 1, whatever ran before it.
  Json record(const Scenario& scenario)
  {
    // Resets the fixture's clock to a default FixedClock's time, so clock steps of earlier
    // scenarios do not carry over into this recording.
    clock.set(testing::FixedClock().now());
    // A workspace that fails to normalise fails the test, and the scenario then runs on an empty
    // state so the rest is still recorded.
    auto loaded = normaliseWorkspaceText(scenario.workspace, {clock, i18n});
    EXPECT_TRUE(loaded) << scenario.name;
    // Scenarios name ids ahead of time, as cardQueries("project-1") and defaultActivityId
    // "activity-1" do, so they only match while this counter starts fresh.
    testing::CountingIds ownIds{clock};
    store = std::make_unique<WorkspaceStore>(loaded ? loaded->state : WorkspaceState{},
                                             WorkspaceStore::Services{clock, ownIds, i18n, scenario.type});
    // Changes from a previous scenario are dropped before the listener starts collecting for this
    // store.
    changes.clear();
    store->setChangeListener([this](const StateChange& change) { changes.push_back(change); });
    // The main view's work area asks its own views beside it, and enforcement runs once it shows.
    std::vector<Call> queries = scenario.queries;
    // The work-area queries are added only when the scenario asks the main view; scenarios without
    // it, such as invoicing-view, record just their own queries.
    if (std::ranges::any_of(queries, [](const Call& query) { return query.name == "query.mainView"; })) {
      const std::vector<Call> workArea{
          {"query.timerPanel"},
          // The rows around the view of a window as tall as the test page's.
          {"query.evaluationPanel", {{"offset", 0}, {"limit", 50}}},
          {"query.blockedAreas"},
          {"query.pluginContributions"},
          {"query.entryDraft", {{"draft", {{"mode", "add"}}}, {"change", "open"}}},
          {"core.enforceBlockedAreas"}};
      // Appended after the scenario's own queries, so each state lists them last, with the invoice
      // panel, where added, after enforcement.
      queries.insert(queries.end(), workArea.begin(), workArea.end());
      // The invoice panel shows beside the timer where the workspace makes invoices.
      if (hasCapability(scenario.type, "invoicing"))
        queries.push_back({"query.invoicePanel"});
    }
    // Asks every query against the store as it stands, at the clock's current time, and pairs each
    // reply with its name and args.
    const auto state = [&] {
      Json replies = Json::array();
      for (const auto& query : queries)
        replies.push_back(Json{{"name", query.name},
                               {"args", query.args},
                               {"reply", dispatch(*store, i18n, clock.now(), scenario, query)}});
      return replies;
    };
    // The first state is recorded before any command, so states ends up with one entry more than
    // commands.
    Json states = Json::array({state()});
    Json commands = Json::array();
    for (const auto& command : scenario.commands) {
      // Remembers how many changes were collected so only those this command raises are reported
      // with it.
      const std::size_t before = changes.size();
      Json reply = dispatch(*store, i18n, clock.now(), scenario, command);
      // The clock moves only after the command has answered, so the next state and command see the
      // later time; timer-start-stop steps 60 000 ms, so its stop comes a minute after its start.
      clock.advance(scenario.clockStepMs);
      Json keys = Json::array();
      // Keys of every change the command raised, in the order raised; a key raised twice is listed
      // twice.
      for (std::size_t i = before; i < changes.size(); ++i) {
        for (const StateKey key : changes[i].keys())
          keys.push_back(stateKeyName(key));
      }
      commands.push_back(Json{{"name", command.name},
                              {"args", command.args},
                              {"reply", std::move(reply)},
                              {"changed", std::move(keys)}});
      // The queries are asked again after every command, so each command is followed by the state
      // it left.
      states.push_back(state());
    }
    store.reset(); // before the ids it counted with
    return Json{
        {"scenario", scenario.name}, {"states", std::move(states)}, {"commands", std::move(commands)}};
  }
};

// Fixtures are read from and written into the source tree, at ui/tests/fixtures below the
// directory given as TALLYHOUR_SOURCE_DIR.
const std::filesystem::path fixtureFolder =
    std::filesystem::path(TALLYHOUR_SOURCE_DIR) / "ui" / "tests" / "fixtures";

// The archived x sits between the visible a and b, so the reorder moves must pass over it.
constexpr const char* withArchived = R"({"projects": [{"id": "a", "name": "Alpha"},
  {"id": "x", "name": "Hidden", "archived": true}, {"id": "b", "name": "Beta"}, {"id": "c", "name": "Gamma"}],
  "selectedProjectId": "a"})";

// Three visible projects and no archived one, for a move to the end with nothing hidden in the
// way.
constexpr const char* alphaBetaGamma =
    R"({"projects": [{"id": "a", "name": "Alpha"}, {"id": "b", "name": "Beta"},
  {"id": "c", "name": "Gamma"}], "selectedProjectId": "a"})";

// Alpha has the customer and 9 000 000 ms (2.5 h) of time, Beta 2 700 000 ms (45 min); the
// archived x lies between them in the stored order.
constexpr const char* twoProjects = R"({"projects": [{"id": "a", "name": "Alpha", "customerId": "c1"},
  {"id": "x", "name": "Hidden", "archived": true}, {"id": "b", "name": "Beta"}], "selectedProjectId": "a",
  "customers": [{"id": "c1", "name": "Client One"}],
  "entries": [{"id": "e1", "projectId": "a", "startTime": 1767225600000, "durationMs": 9000000},
              {"id": "e2", "projectId": "b", "startTime": 1767225600000, "durationMs": 2700000}]})";

// Alpha holds an entry invoiced under i1 and Beta none, so their rows can differ in what they
// permit.
constexpr const char* invoiced = R"({"projects": [{"id": "a", "name": "Alpha"}, {"id": "b", "name": "Beta"}],
  "selectedProjectId": "a",
  "entries": [{"id": "e1", "projectId": "a", "startTime": 1, "durationMs": 60000, "invoiced": true, "invoiceId": "i1"}],
  "invoices": [{"id": "i1", "number": "0001"}]})";

// The invoicing view: Alpha ready to invoice, Gamma without rate, Beta without customer or open
// time, Zeta archived with open time, Hidden archived with nothing.
constexpr const char* invoicingView =
    R"({"company": {"name": "Studio Nord", "address": "Hafen 1", "iban": "DE00 1"},
  "customers": [{"id": "c1", "name": "Client One", "address": "\nHarbour Road 5\n20457 Hamburg"}],
  "projects": [{"id": "b", "name": "Beta"}, {"id": "x", "name": "Hidden", "archived": true},
    {"id": "z", "name": "Zeta", "archived": true, "customerId": "c1", "hourlyRate": 60},
    {"id": "c", "name": "Gamma", "customerId": "c1"},
    {"id": "a", "name": "Alpha", "customerId": "c1", "hourlyRate": 80}],
  "selectedProjectId": "b",
  "entries": [{"id": "e1", "projectId": "a", "startTime": 1767225600000, "durationMs": 9000000},
              {"id": "e2", "projectId": "z", "startTime": 1767225600000, "durationMs": 3600000},
              {"id": "e3", "projectId": "c", "startTime": 1767225600000, "durationMs": 1800000},
              {"id": "e4", "projectId": "b", "startTime": 1767225600000, "durationMs": 900000, "billable": false}]})";

// The timer runs on Beta, which is also selected, so Alpha and Gamma are the projects away from
// the timer.
constexpr const char* timerOnB = R"({"projects": [{"id": "a", "name": "Alpha"}, {"id": "b", "name": "Beta"},
  {"id": "c", "name": "Gamma"}], "selectedProjectId": "b",
  "activeTimer": {"projectId": "b", "startedAt": 1767225600000}})";

// 120 visible projects with p0 selected, more than a page, so the project added in projects-paged
// lands beyond the rows shown.
std::string manyProjects()
{
  Json projects = Json::array();
  for (int i = 0; i < 120; ++i)
    projects.push_back(Json{{"id", "p" + std::to_string(i)}, {"name", "Project " + std::to_string(i)}});
  return Json{{"projects", projects},
              {"customers", Json::array({Json{{"id", "c1"}, {"name", "Client One"}}})},
              {"selectedProjectId", "p0"}}
      .dump();
}

// What a project's settings card asks while the user types: the rate and budget as typed.
Call projectDraft(double rate, double amount, const char* unit)
{
  // The period is always total; only rate, amount and unit vary between the calls.
  return {"query.projectDraft",
          {{"changes",
            {{"hourlyRate", rate}, {"budget", {{"amount", amount}, {"unit", unit}, {"period", "total"}}}}}}};
}

// What an activity list asks when the user adds (`activityId` empty) or edits an activity.
Call activityDraft(const char* projectId, const char* activityId, const char* name, bool billable, Json rate)
{
  // The project id stays empty for an activity of the global scope, as activities-global passes
  // it.
  return {"query.activityDraft",
          {{"projectId", projectId},
           {"activityId", activityId},
           {"draft", {{"name", name}, {"billable", billable}, {"hourlyRate", std::move(rate)}}}}};
}

// The query a project card makes: the project's activities, archived ones included.
Call cardQueries(const char* projectId)
{
  return {"query.projectActivities", {{"projectId", projectId}, {"includeArchived", true}}};
}

// A workspace past its first run, with a company.
constexpr const char* settled =
    R"({"company": {"name": "Acme", "address": "Main St 1", "invoiceNumberPrefix": "RE-",
  "vatRate": 19, "paymentTermDays": 14}, "settings": {"onboardingCompleted": true}})";

// Both projects belong to the customer c1, which the customer scenarios edit and delete.
constexpr const char* withCustomer =
    R"({"company": {"name": "Acme", "address": "Main St 1", "invoiceNumberPrefix": "RE-",
  "vatRate": 19, "paymentTermDays": 14}, "settings": {"onboardingCompleted": true},
  "customers": [{"id": "c1", "name": "Globex"}],
  "projects": [{"id": "a", "name": "Alpha", "customerId": "c1"}, {"id": "b", "name": "Beta", "customerId": "c1"}]})";

// Invoices RE-0004 and 2026-0007 exist: the next free numbers are 5 and 8.
constexpr const char* numbered =
    R"({"company": {"name": "Acme", "address": "Main St 1", "invoiceNumberPrefix": "RE-",
  "nextInvoiceNumber": 5, "vatRate": 19, "paymentTermDays": 14}, "settings": {"onboardingCompleted": true},
  "invoices": [{"id": "i1", "number": "RE-0004"}, {"id": "i2", "number": "2026-0007"}]})";

// The stored default "Review" is archived, so "Design" is the one new timers take.
constexpr const char* withActivities =
    R"({"activityScope": "project", "projects": [{"id": "a", "name": "Alpha", "defaultActivityId": "r"}],
  "selectedProjectId": "a",
  "activities": [{"id": "d", "projectId": "a", "name": "Design", "hourlyRate": 90},
                 {"id": "r", "projectId": "a", "name": "Review", "archived": true}]})";

// Activities apply across projects here; the single stored activity has no project and is not
// billable.
constexpr const char* globalActivities =
    R"({"activityScope": "global", "company": {"name": "Acme", "address": "Main St 1",
  "invoiceNumberPrefix": "RE-", "vatRate": 19, "paymentTermDays": 14}, "settings": {"onboardingCompleted": true},
  "activities": [{"id": "s", "name": "Support", "billable": false}]})";

// A settled workspace with one project and `count` activities on it that no entry uses.
std::string unusedActivities(int count)
{
  Json activities = Json::array();
  for (int i = 0; i < count; ++i)
    activities.push_back(
        Json{{"id", "u" + std::to_string(i)}, {"projectId", "a"}, {"name", "Unused " + std::to_string(i)}});
  // The company is taken from settled by parsing it, so both workspaces carry the same company.
  return Json{{"company", Json::parse(settled)["company"]},
              {"settings", {{"onboardingCompleted", true}}},
              {"projects", {{{"id", "a"}, {"name", "Alpha"}}}},
              {"activities", activities}}
      .dump();
}

// One project with two activities, two earlier entries (e2 invoiced) and a daily lunch break from
// 12:00 to 13:00 (Berlin); now is 01:00 on 2026-01-01.
constexpr const char* tracking =
    R"({"company": {"name": "Acme", "address": "Main St 1", "invoiceNumberPrefix": "RE-",
  "vatRate": 19, "paymentTermDays": 14}, "settings": {"onboardingCompleted": true}, "activityScope": "project",
  "projects": [{"id": "a", "name": "Alpha", "defaultActivityId": "d"}], "selectedProjectId": "a",
  "activities": [{"id": "d", "projectId": "a", "name": "Design", "hourlyRate": 90},
                 {"id": "s", "projectId": "a", "name": "Support", "billable": false}],
  "entries": [{"id": "e1", "projectId": "a", "activityId": "d", "startTime": 1767164400000, "durationMs": 5400000,
               "note": "Sketches"},
              {"id": "e2", "projectId": "a", "activityId": "d", "startTime": 1767078000000, "durationMs": 3600000,
               "note": "Kick-off", "invoiced": true, "invoiceId": "i1"}],
  "invoices": [{"id": "i1", "number": "RE-0001"}],
  "blockedAreas": [{"id": "lunch", "startTime": 1767265200000, "durationMs": 3600000, "label": "Lunch",
                    "repeat": {"freq": "daily"}}]})";

// The same with a timer running on Alpha since 00:58:57.
std::string trackingWithTimer()
{
  Json state = Json::parse(tracking);
  state["activeTimer"] = {{"projectId", "a"},
                          {"activityId", "d"},
                          {"startedAt", 1'767'225'537'000},
                          {"note", "Planning"},
                          {"billable", true}};
  return state.dump();
}

// The same with e1 tracked by the timer to the millisecond: from 08:00:12.345 for 1:29:47.655,
// which the edit form shows as 08:00 and 1:30.
std::string trackingWithExactEntry()
{
  Json state = Json::parse(tracking);
  // Starts 12 345 ms later and runs 12 345 ms shorter, 5 400 000 − 12 345 = 5 387 655, so the
  // entry still ends where the stored e1 ends.
  state["entries"][0]["startTime"] = 1'767'164'412'345;
  state["entries"][0]["durationMs"] = 5'387'655;
  return state.dump();
}

// The add form as it opens in `tracking`, with `changes` typed into it.
Json addDraft(const Json& changes)
{
  // The fields the add form holds on opening; update then replaces each top-level field named in
  // changes, so {"duration": "1:30"} leaves the rest as opened.
  Json draft{{"mode", "add"},        {"entryId", nullptr}, {"projectId", "a"},
             {"date", "2026-01-01"}, {"time", "01:00"},    {"duration", ""},
             {"activityId", "d"},    {"note", ""},         {"billable", true}};
  draft.update(changes);
  return draft;
}

// change names what the user just did, such as open, field, plus or activity, as the scenarios
// pass it.
Call entryDraft(Json draft, const char* change)
{
  return {"query.entryDraft", {{"draft", std::move(draft)}, {"change", change}}};
}

// The blocked-area dialog as it opens for a new area in `tracking` (02:00, an hour), with `changes`.
Json newBlockedDraft(const Json& changes)
{
  // As in addDraft, update replaces only the fields named in changes.
  Json draft{{"areaId", nullptr},         {"date", "2026-01-01"}, {"time", "02:00"},
             {"duration", "60"},          {"label", ""},          {"repeat", "never"},
             {"weekdays", Json::array()}, {"until", ""},          {"locked", false}};
  draft.update(changes);
  return draft;
}

Call blockedDraft(Json draft, const char* change)
{
  return {"query.blockedAreaDraft", {{"draft", std::move(draft)}, {"change", change}}};
}

Json offeredPlugins()
{
  // Each offered plugin is named by its id and differs only in whether it starts enabled and in
  // its stability.
  const auto plugin = [](const char* id, bool enabled, const char* stability) {
    return Json{{"id", id},
                {"name", id},
                {"description", std::string("What ") + id + " does"},
                {"icon", "plug"},
                {"stability", stability},
                {"enabled", enabled}};
  };
  return Json::array({plugin("tallyhour.expenses", true, "stable"), plugin("tallyhour.notes", false, "beta"),
                      plugin("tallyhour.consistency-check", false, "stable")});
}

// Each scenario's name becomes its fixture's file name, so renaming a scenario needs the fixtures
// written again.
std::vector<Scenario> scenarios()
{
  // The generated workspaces are kept in static strings because scenarios hold only a const char*
  // into them through c_str(); local strings would be gone before record reads them.
  static const std::string many = manyProjects();
  static const std::string oneUnused = unusedActivities(1);
  static const std::string fourUnused = unusedActivities(4);
  static const std::string timerRunning = trackingWithTimer();
  static const std::string exactEntry = trackingWithExactEntry();
  // The main view, the wizard's question and the customer list make up the panel most scenarios
  // ask in every state.
  const Call main{"query.mainView"};
  const Call onboarding{"query.onboarding"};
  const Call customers{"query.customers"};
  const std::vector<Call> panel{main, onboarding, customers};
  const auto self = WorkspaceType::self_managed;
  // A settings draft as the dialog asks it: typed company, typed settings and the customer being
  // edited, or null when none is open.
  const auto draft = [](Json company, Json settings, Json customer) {
    return Call{"query.settingsDraft",
                {{"company", company}, {"settings", settings}, {"customer", customer}}};
  };
  const Json none = Json::object();
  const Call untouched = draft(none, none, nullptr);
  // The main view, the wizard's question and the settings dialog with an untouched draft.
  const auto dialog = [&](std::vector<Call> drafts = {}) {
    std::vector<Call> queries{main, onboarding, customers, {"query.settingsView"}, untouched};
    queries.insert(queries.end(), drafts.begin(), drafts.end());
    return queries;
  };
  // A customer not yet saved: the null id marks it as new.
  const auto newCustomer = [](const char* name, const char* address, const char* email) {
    return Json{{"id", nullptr}, {"name", name}, {"address", address}, {"email", email}, {"number", ""}};
  };
  // Wraps changes as {"changes": ...}, the shape both saveCompany and saveSettings read.
  const auto company = [](Json changes) { return Json{{"changes", std::move(changes)}}; };
  // The add form without a project, asked again as it stands after a switch of the language.
  const Call formAgain = entryDraft(addDraft({{"projectId", nullptr}, {"activityId", nullptr}}), "field");
  std::vector<Call> wizardPanel = panel;
  wizardPanel.push_back(formAgain);
  // The wizard's company as typed: its numbers are the fields' texts.
  const auto wizardCompany = [](const char* name, const char* email, const char* address, const char* term,
                                const char* prefix) {
    return Json{{"name", name},
                {"email", email},
                {"address", address},
                {"currency", "EUR"},
                {"paymentTermDays", term},
                {"smallBusiness", false},
                {"vatRate", "19"},
                {"invoiceNumberPrefix", prefix}};
  };
  // The panel plus the wizard's check of a company left empty but for its payment term.
  std::vector<Call> pluginsWizard = panel;
  pluginsWizard.push_back({"query.onboardingDraft", {{"company", wizardCompany("", "", "", "14", "")}}});
  // Commands run in the order listed, each on the state the previous one left, as in
  // projects-reorder, where a moves before c, then to the end, then before c again. Settings
  // scenarios start from settled or a variant of it and ask the dialog; onboarding scenarios start
  // from an empty workspace; the timer, entry and blocked-area scenarios start from tracking.
  return {
      {"empty",
       settled,
       self,
       dialog({{"query.settingsSearch", {{"query", "iban"}}},
               {"query.settingsSearch", {{"query", "VAT"}}},
               formAgain}),
       {}},
      {"settings-team_member", settled, WorkspaceType::team_member, dialog(), {}},
      {"settings-team_manager", settled, WorkspaceType::team_manager, dialog(), {}},
      {"settings-save-all",
       settled,
       self,
       dialog({draft(none, none, newCustomer("Globex", "", "")),
               draft(none, none, newCustomer("Globex", "", "billing@globex.test"))}),
       {{"core.saveCompany", company({{"name", "Acme Ltd"}, {"vatRate", 7.5}})},
        {"core.saveSettings", company({{"timesheetTwoColumns", true}})},
        {"core.addCustomer",
         {{"name", "Globex"}, {"address", ""}, {"email", "billing@globex.test"}, {"number", ""}}}}},
      {"settings-save-company",
       settled,
       self,
       dialog(),
       {{"core.saveCompany", company({{"phone", "+49 1"}})}}},
      {"settings-save-customer",
       withCustomer,
       self,
       dialog({draft(
           none, none,
           Json{{"id", "c1"}, {"name", "Globex"}, {"address", ""}, {"email", ""}, {"number", "K-7"}})}),
       {{"core.updateCustomer",
         {{"customerId", "c1"},
          {"changes", {{"name", "Globex"}, {"address", ""}, {"email", ""}, {"number", "K-7"}}}}}}},
      {"settings-blocked",
       settled,
       self,
       dialog({draft(none, {{"timePickerMinTime", "22:00"}}, nullptr),
               draft(none, {{"timePickerMinTime", "22:00"}, {"timePickerMaxTime", "08:00"}}, nullptr),
               draft(none, none, newCustomer("", "Somewhere 1", ""))}),
       {}},
      {"settings-refused",
       numbered,
       self,
       dialog({draft({{"nextInvoiceNumber", 2}}, none, nullptr)}),
       {{"core.saveCompany", company({{"nextInvoiceNumber", 2}})}}},
      {"settings-live-help",
       settled,
       self,
       dialog(),
       {{"core.saveSettings",
         company(
             {{"liveHelp",
               {{"enabled", false}, {"mode", "compact"}, {"delayMs", 450}, {"showDisabledHints", true}}}})}}},
      {"settings-delete-customer",
       withCustomer,
       self,
       dialog(),
       {{"core.deleteCustomer", {{"customerId", "c1"}}}}},
      {"settings-activity-mode", settled, self, dialog(), {{"core.setActivityScope", {{"scope", "global"}}}}},
      {"settings-remove-none", settled, self, dialog(), {{"core.removeUnusedProjectActivities"}}},
      {"settings-remove-one", oneUnused.c_str(), self, dialog(), {{"core.removeUnusedProjectActivities"}}},
      {"settings-remove-four", fourUnused.c_str(), self, dialog(), {{"core.removeUnusedProjectActivities"}}},
      {"settings-invoice-preview",
       numbered,
       self,
       dialog({draft({{"invoiceNumberPrefix", "2026-"}}, none, nullptr),
               draft({{"invoiceNumberPrefix", "2026-"}, {"nextInvoiceNumber", 20}}, none, nullptr)}),
       {}},
      {"onboarding-start",
       "{}",
       self,
       wizardPanel,
       {{"core.completeOnboarding",
         {{"company", wizardCompany("Studio Nord", "hi@studio.test", "Hafen 1", "-3", "")},
          {"plugins", Json::object()}}},
        {"core.completeOnboarding",
         {{"company", wizardCompany("Studio Nord", "hi@studio.test", "Hafen 1", "30", "2026-")},
          {"plugins", Json::object()}}}}},
      {"onboarding-skip", "{}", self, panel, {{"core.skipOnboarding"}}},
      {"onboarding-plugins",
       "{}",
       self,
       pluginsWizard,
       {{"core.completeOnboarding",
         {{"company", wizardCompany("", "", "", "14", "")}, {"plugins", {{"tallyhour.notes", true}}}}}},
       offeredPlugins()},
      // An archived project between visible ones: down past it, down to the end, and up again.
      {"projects-reorder",
       withArchived,
       self,
       panel,
       {{"core.moveProject", {{"projectId", "a"}, {"beforeProjectId", "c"}}},
        {"core.moveProject", {{"projectId", "a"}}},
        {"core.moveProject", {{"projectId", "a"}, {"beforeProjectId", "c"}}}}},
      {"projects-drag", alphaBetaGamma, self, panel, {{"core.moveProject", {{"projectId", "a"}}}}},
      {"projects-list", twoProjects, self, panel, {}},
      {"projects-select", twoProjects, self, panel, {{"core.selectProject", {{"projectId", "b"}}}}},
      {"projects-rename",
       twoProjects,
       self,
       panel,
       {{"core.updateProject", {{"projectId", "a"}, {"changes", {{"name", "Omega"}}}}}}},
      {"projects-duplicate", twoProjects, self, panel, {{"core.cloneProject", {{"projectId", "a"}}}}},
      {"projects-delete", twoProjects, self, panel, {{"core.deleteProject", {{"projectId", "a"}}}}},
      {"projects-create",
       "{}",
       self,
       {main, onboarding, customers, cardQueries("project-1"), projectDraft(0, 0, "hours")},
       {{"core.addProject", {{"name", "  Website  "}}}}},
      {"projects-create-refused", "{}", self, panel, {{"core.addProject", {{"name", "   "}}}}},
      {"projects-card",
       twoProjects,
       self,
       {main, onboarding, customers, cardQueries("a"), projectDraft(0, 0, "hours"),
        projectDraft(0, 1000, "hours"), projectDraft(0, 1000, "money"), projectDraft(85.5, 1000, "money")},
       {{"core.updateProject",
         {{"projectId", "a"},
          {"changes",
           {{"color", "teal"},
            {"customerId", "c1"},
            {"hourlyRate", 85.5},
            {"budget", {{"amount", 1000}, {"unit", "money"}, {"period", "total"}}}}}}}}},
      {"projects-no-customers",
       alphaBetaGamma,
       self,
       {main, onboarding, customers, cardQueries("a"), projectDraft(0, 0, "hours")},
       {}},
      // A new project lands beyond the shown page; its card still opens.
      {"projects-paged",
       many.c_str(),
       self,
       {main,
        onboarding,
        {"query.mainView", {{"projectLimit", 100}}},
        customers,
        cardQueries("project-1"),
        projectDraft(0, 0, "hours")},
       {{"core.addProject", {{"name", "Newest"}}}}},
      {"timer-start-stop",
       tracking,
       self,
       panel,
       {{"core.startTimer", {{"note", "Planning"}, {"activityId", "d"}}}, {"core.stopTimer"}},
       Json::array(),
       60'000},
      {"timer-running", timerRunning.c_str(), self, panel, {{"core.stopTimer"}}},
      {"entries-add",
       tracking,
       self,
       {main, onboarding, customers, entryDraft(addDraft({{"duration", "1:30"}}), "field"),
        entryDraft(addDraft({{"duration", "1:30"}}), "plus"),
        entryDraft(addDraft({{"duration", "1:45"}, {"activityId", "s"}}), "activity")},
       {{"core.addEntry",
         {{"projectId", "a"},
          {"activityId", "s"},
          {"startTime", 1'767'225'600'000},
          {"durationMs", 6'300'000},
          {"note", ""},
          {"billable", false}}}}},
      {"entries-blocked",
       tracking,
       self,
       {main, onboarding, customers, entryDraft(addDraft({{"time", "11:30"}}), "field"),
        entryDraft(addDraft({{"time", "11:30"}, {"duration", "2:00"}}), "field")},
       {{"core.addEntry",
         {{"projectId", "a"},
          {"activityId", "d"},
          {"startTime", 1'767'263'400'000},
          {"durationMs", 7'200'000},
          {"note", ""},
          {"billable", true}}}}},
      {"entries-edit",
       exactEntry.c_str(),
       self,
       {main, onboarding, customers, entryDraft({{"mode", "edit"}, {"entryId", "e1"}}, "open"),
        entryDraft({{"mode", "edit"},
                    {"entryId", "e1"},
                    {"projectId", "a"},
                    {"date", "2025-12-31"},
                    {"time", "08:00"},
                    {"duration", "1:30"},
                    {"activityId", "d"},
                    {"note", "Sketches v2"},
                    {"billable", true}},
                   "field")},
       {{"core.updateEntry", {{"entryId", "e1"}, {"changes", {{"note", "Sketches v2"}}}}}}},
      {"entries-delete", tracking, self, panel, {{"core.deleteEntry", {{"entryId", "e1"}}}}},
      {"entries-restart", tracking, self, panel, {{"core.restartEntry", {{"entryId", "e1"}}}}},
      {"entries-timer", timerRunning.c_str(), self, panel, {}},
      {"blocked-create",
       tracking,
       self,
       {main, onboarding, customers, blockedDraft({{"areaId", nullptr}}, "open"),
        blockedDraft(newBlockedDraft({{"label", "Focus"}}), "field"),
        blockedDraft(newBlockedDraft({{"label", "Focus"}, {"repeat", "weekly"}}), "repeat")},
       {{"core.addBlockedArea",
         {{"area",
           {{"startTime", 1'767'229'200'000},
            {"durationMs", 3'600'000},
            {"label", "Focus"},
            {"locked", false},
            {"repeat", {{"freq", "weekly"}, {"weekdays", {3}}, {"until", nullptr}}}}}}}}},
      {"blocked-occurrence",
       tracking,
       self,
       panel,
       {{"core.deleteBlockedOccurrence", {{"areaId", "lunch"}, {"date", "2026-01-01"}}}}},
      {"projects-invoiced", invoiced, self, panel, {}},
      {"projects-timer", timerOnB, self, panel, {}},
      {"projects-single",
       R"({"projects": [{"id": "a", "name": "Alpha"}], "selectedProjectId": "a"})",
       self,
       panel,
       {}},
      {"projects-read-only", twoProjects, WorkspaceType::team_member, panel, {}},
      {"activities-project",
       withActivities,
       self,
       {main, onboarding, customers, cardQueries("a"), projectDraft(0, 0, "hours"),
        activityDraft("a", "", "design", true, nullptr), activityDraft("a", "", "Testing", true, nullptr),
        activityDraft("a", "", "Testing", true, 75), activityDraft("a", "d", "testing", true, 90)},
       {{"core.addActivity",
         {{"projectId", "a"}, {"name", "Testing"}, {"billable", true}, {"hourlyRate", 75}}},
        {"core.updateProject", {{"projectId", "a"}, {"changes", {{"defaultActivityId", "activity-1"}}}}}}},
      {"invoicing-view",
       invoicingView,
       self,
       {{"query.workspaceInvoicing"},
        {"query.workspaceInvoicing", {{"projectId", "a"}}},
        {"query.workspaceInvoicing", {{"projectId", "a"}, {"rateDraft", "95,5"}}},
        {"query.workspaceInvoicing", {{"projectId", "a"}, {"rateDraft", "80"}}},
        {"query.workspaceInvoicing", {{"projectId", "b"}}},
        {"query.workspaceInvoicing", {{"projectId", "c"}}}},
       {{"core.updateProject", {{"projectId", "a"}, {"changes", {{"hourlyRate", 95.5}}}}}}},
      {"activities-global",
       globalActivities,
       self,
       dialog(
           {activityDraft("", "", "SUPPORT", true, nullptr), activityDraft("", "", "Travel", true, nullptr)}),
       {{"core.addActivity",
         {{"projectId", ""}, {"name", "Travel"}, {"billable", true}, {"hourlyRate", nullptr}}},
        {"core.archiveActivity", {{"activityId", "s"}}}}},
  };
}

// Compares a recording with its fixture, or writes the fixture when asked to.
void expectFixture(const std::string& name, const Json& recorded)
{
  // Each fixture is the scenario's name with .json, inside fixtureFolder.
  const auto path = fixtureFolder / (name + ".json");
  // Any value of the variable, even an empty one, switches to writing: the recording replaces the
  // fixture and nothing is compared, so a regenerating run passes whatever the core answers.
  if (std::getenv("TALLYHOUR_REGENERATE_FIXTURES") != nullptr) {
    std::filesystem::create_directories(fixtureFolder);
    // Written indented by two with a closing newline, the form the fixture files are kept in.
    std::ofstream(path) << recorded.dump(2) << '\n';
    return;
  }
  std::ifstream file(path);
  // A missing fixture ends this comparison only; the caller's loop goes on with the next scenario.
  ASSERT_TRUE(file) << path << " is missing: run core_tests with TALLYHOUR_REGENERATE_FIXTURES=1";
  std::stringstream text;
  text << file.rdbuf();
  // Both sides are compared as parsed JSON, so only the values count, not the file's whitespace.
  EXPECT_EQ(Json::parse(text.str()), recorded)
      << name << ": the core answers differently; run core_tests with TALLYHOUR_REGENERATE_FIXTURES=1";
}

TEST_F(RecordedReplies, TheInterfaceFixturesHoldWhatTheCoreAnswers)
{
  // Scenarios are recorded one after the other; record resets the clock, the ids and the store for
  // each.
  for (const auto& scenario : scenarios())
    expectFixture(scenario.name, record(scenario));
}

// The password forms' verdicts as the interface's tests type them, for the app password as the
// security status describes it: `passwordSet`, `encryptionSetUp`.
TEST_F(RecordedReplies, ThePasswordFormsVerdictsAreRecorded)
{
  // One form as typed: the app password's status, the purpose the form serves and the three fields
  // entered so far.
  struct Typed {
    bool passwordSet;
    bool encryptionSetUp;
    const char* purpose;
    PasswordDraft draft;
  };
  // Each purpose is typed step by step, from an empty form through a first password to a repeat
  // that differs and one that matches; the app password is also tried with a current one once it
  // is set, and with encryption set up.
  const Typed typed[] = {
      {false, false, "appPassword", {}},
      {false, false, "appPassword", {.next = "abc"}},
      {false, false, "appPassword", {.next = "abcd"}},
      {false, false, "appPassword", {.next = "abcd", .repeat = "abce"}},
      {false, false, "appPassword", {.next = "abcd", .repeat = "abcd"}},
      {true, false, "appPassword", {}},
      {true, false, "appPassword", {.current = "wrong"}},
      {true, false, "appPassword", {.current = "long enough"}},
      {true, true, "appPassword", {}},
      {false, false, "newSecret", {}},
      {false, false, "newSecret", {.next = "short"}},
      {false, false, "newSecret", {.next = "long enough"}},
      {false, false, "newSecret", {.next = "long enough", .repeat = "long enougH"}},
      {false, false, "newSecret", {.next = "long enough", .repeat = "long enough"}},
      {false, false, "openSecret", {}},
      {false, false, "openSecret", {.next = "wrong"}},
      {false, false, "openSecret", {.next = "new password"}},
      {false, false, "openSecret", {.next = "old password"}},
  };
  // Any name other than appPassword and newSecret maps to openSecret.
  const auto purposeOf = [](std::string_view name) {
    return name == "appPassword" ? PasswordPurpose::appPassword
           : name == "newSecret" ? PasswordPurpose::newSecret
                                 : PasswordPurpose::openSecret;
  };
  Json drafts = Json::array();
  for (const auto& [passwordSet, encryptionSetUp, purpose, draft] : typed) {
    // The encryption flag goes in as the EncryptionSetUp enum rather than a bool.
    const auto view = judgePasswordDraft(draft, purposeOf(purpose), passwordSet,
                                         encryptionSetUp ? EncryptionSetUp::Yes : EncryptionSetUp::No, i18n);
    // Each verdict is stored beside its inputs, so a replay can match problems, canSubmit and
    // canUseCurrent to what was typed.
    drafts.push_back(
        {{"passwordSet", passwordSet},
         {"encryptionSetUp", encryptionSetUp},
         {"args",
          {{"purpose", purpose}, {"current", draft.current}, {"next", draft.next}, {"repeat", draft.repeat}}},
         {"reply",
          {{"problems", view.problems},
           {"canSubmit", view.canSubmit},
           {"canUseCurrent", view.canUseCurrent}}}});
  }
  // All verdicts go into one fixture, password-drafts, under the same regeneration rule as the
  // scenarios.
  expectFixture("password-drafts", Json{{"scenario", "password-drafts"}, {"drafts", drafts}});
}

} // namespace
} // namespace tallyhour
