// Records what the core answers to scripted calls of the user interface and keeps those answers as
// the fixtures the interface's tests replay (ui/tests/fixtures). A changed answer fails here until
// the fixtures are written again with TALLYHOUR_REGENERATE_FIXTURES=1, so the interface's tests
// never run against answers the core no longer gives.

#include "core/model/serialise.hpp"
#include "core/onboarding/onboarding.hpp"
#include "core/views/master_data_views.hpp"
#include "core/views/project_draft_view.hpp"
#include "core/views/settings_draft_view.hpp"

#include "store_fixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

struct Call {
  std::string name;
  Json args = Json::object();
};

struct Scenario {
  std::string name;
  const char* workspace;
  WorkspaceType type;
  // Asked in every state: the queries the interface makes while the scenario runs.
  std::vector<Call> queries;
  // Run one after the other; each leads to the next state.
  std::vector<Call> commands;
};

Json records(const std::vector<Project>& projects)
{
  Json list = Json::array();
  for (const auto& project : projects)
    list.push_back(toJson(project));
  return list;
}

// A refusal as the page receives it: the code and the translated message.
Json refused(const Error& error)
{
  return Json{{"ok", false}, {"error", {{"code", error.code}, {"message", error.message}}}};
}

template <class T, class Convert> Json answer(const Result<T>& result, Convert convert)
{
  return result ? Json{{"ok", true}, {"value", convert(*result)}} : refused(result.error());
}

Json ok(Json value)
{
  return Json{{"ok", true}, {"value", std::move(value)}};
}

Json answer(const Result<void>& result)
{
  return result ? ok(nullptr) : refused(result.error());
}

std::optional<std::string_view> optionalText(const Json& args, const char* key)
{
  return args.contains(key) ? std::optional<std::string_view>(args[key].get_ref<const std::string&>())
                            : std::nullopt;
}

// The bridge's core commands, called as their handlers call them.
Json dispatch(WorkspaceStore& store, WorkspaceType type, const Call& call)
{
  const Json& a = call.args;
  const auto project = [](const Project& p) { return toJson(p); };
  if (call.name == "query.mainView")
    return ok(mainView(store, type, a.value("projectLimit", projectRowsPage)));
  if (call.name == "query.settingsView")
    return ok(settingsView(store, type));
  if (call.name == "query.customers")
    return ok(customersView(store));
  if (call.name == "query.settingsDraft")
    return ok(settingsDraftView(store, a["company"], a["settings"], a["customer"]));
  if (call.name == "query.projectDraft")
    return ok(projectDraftView(a["changes"]));
  if (call.name == "query.onboarding")
    return ok(onboardingView(store.state(), Json::array()));
  if (call.name == "query.projectActivities") {
    Json activities = Json::array();
    for (const auto& activity : store.getProjectActivities(a["projectId"].get<std::string>(), a["includeArchived"].get<bool>()))
      activities.push_back(toJson(activity));
    return ok(std::move(activities));
  }
  if (call.name == "core.addProject")
    return answer(store.addProject(a["name"].get<std::string>()), project);
  if (call.name == "core.cloneProject")
    return answer(store.cloneProject(a["projectId"].get<std::string>()), project);
  if (call.name == "core.updateProject")
    return answer(store.updateProject(a["projectId"].get<std::string>(), a["changes"]), project);
  if (call.name == "core.moveProject")
    return answer(store.moveProject(a["projectId"].get<std::string>(), optionalText(a, "beforeProjectId")), records);
  if (call.name == "core.selectProject")
    return answer(store.selectProject(a["projectId"].get<std::string>()));
  if (call.name == "core.deleteProject")
    return answer(store.deleteProject(a["projectId"].get<std::string>()));
  ADD_FAILURE() << "no recording for " << call.name;
  return nullptr;
}

class RecordedReplies : public testing::StoreFixture {
protected:
  Json record(const Scenario& scenario)
  {
    load(scenario.workspace, scenario.type);
    const auto state = [&] {
      Json replies = Json::array();
      for (const auto& query : scenario.queries)
        replies.push_back(Json{{"name", query.name}, {"args", query.args}, {"reply", dispatch(*store, scenario.type, query)}});
      return replies;
    };
    Json states = Json::array({state()});
    Json commands = Json::array();
    for (const auto& command : scenario.commands) {
      const std::size_t before = changes.size();
      Json reply = dispatch(*store, scenario.type, command);
      Json keys = Json::array();
      for (std::size_t i = before; i < changes.size(); ++i) {
        for (const StateKey key : changes[i].keys())
          keys.push_back(stateKeyName(key));
      }
      commands.push_back(
          Json{{"name", command.name}, {"args", command.args}, {"reply", std::move(reply)}, {"changed", std::move(keys)}});
      states.push_back(state());
    }
    return Json{{"scenario", scenario.name}, {"states", std::move(states)}, {"commands", std::move(commands)}};
  }
};

const std::filesystem::path fixtureFolder = std::filesystem::path(TALLYHOUR_SOURCE_DIR) / "ui" / "tests" / "fixtures";

constexpr const char* withArchived = R"({"projects": [{"id": "a", "name": "Alpha"},
  {"id": "x", "name": "Hidden", "archived": true}, {"id": "b", "name": "Beta"}, {"id": "c", "name": "Gamma"}],
  "selectedProjectId": "a"})";

constexpr const char* threeProjects = R"({"projects": [{"id": "a", "name": "Alpha"}, {"id": "b", "name": "Beta"},
  {"id": "c", "name": "Gamma"}], "selectedProjectId": "a"})";

constexpr const char* twoProjects = R"({"projects": [{"id": "a", "name": "Alpha", "customerId": "c1"},
  {"id": "x", "name": "Hidden", "archived": true}, {"id": "b", "name": "Beta"}], "selectedProjectId": "a",
  "customers": [{"id": "c1", "name": "Client One"}],
  "entries": [{"id": "e1", "projectId": "a", "startTime": 1767225600000, "durationMs": 9000000},
              {"id": "e2", "projectId": "b", "startTime": 1767225600000, "durationMs": 2700000}]})";

constexpr const char* invoiced = R"({"projects": [{"id": "a", "name": "Alpha"}, {"id": "b", "name": "Beta"}],
  "selectedProjectId": "a",
  "entries": [{"id": "e1", "projectId": "a", "startTime": 1, "durationMs": 60000, "invoiced": true, "invoiceId": "i1"}],
  "invoices": [{"id": "i1", "number": "0001"}]})";

constexpr const char* timerOnB = R"({"projects": [{"id": "a", "name": "Alpha"}, {"id": "b", "name": "Beta"},
  {"id": "c", "name": "Gamma"}], "selectedProjectId": "b",
  "activeTimer": {"projectId": "b", "startedAt": 1767225600000}})";

std::string manyProjects()
{
  Json projects = Json::array();
  for (int i = 0; i < 120; ++i)
    projects.push_back(Json{{"id", "p" + std::to_string(i)}, {"name", "Project " + std::to_string(i)}});
  return Json{{"projects", projects}, {"selectedProjectId", "p0"}}.dump();
}

// What a project's settings card asks while the user types: the rate and budget as typed.
Call projectDraft(double rate, double amount, const char* unit)
{
  return {"query.projectDraft",
          {{"changes", {{"hourlyRate", rate}, {"budget", {{"amount", amount}, {"unit", unit}, {"period", "total"}}}}}}};
}

Call cardQueries(const char* projectId)
{
  return {"query.projectActivities", {{"projectId", projectId}, {"includeArchived", true}}};
}

std::vector<Scenario> scenarios()
{
  static const std::string many = manyProjects();
  const Call main{"query.mainView"};
  const Call onboarding{"query.onboarding"};
  const Call customers{"query.customers"};
  const std::vector<Call> panel{main, onboarding};
  const auto self = WorkspaceType::self_managed;
  return {
      // An archived project between visible ones: down past it, down to the end, and up again.
      {"projects-reorder",
       withArchived,
       self,
       panel,
       {{"core.moveProject", {{"projectId", "a"}, {"beforeProjectId", "c"}}},
        {"core.moveProject", {{"projectId", "a"}}},
        {"core.moveProject", {{"projectId", "a"}, {"beforeProjectId", "c"}}}}},
      {"projects-drag", threeProjects, self, panel, {{"core.moveProject", {{"projectId", "a"}}}}},
      {"projects-list", twoProjects, self, panel, {}},
      {"projects-select", twoProjects, self, panel, {{"core.selectProject", {{"projectId", "b"}}}}},
      {"projects-rename", twoProjects, self, panel,
       {{"core.updateProject", {{"projectId", "a"}, {"changes", {{"name", "Omega"}}}}}}},
      {"projects-duplicate", twoProjects, self, panel, {{"core.cloneProject", {{"projectId", "a"}}}}},
      {"projects-delete", twoProjects, self, panel, {{"core.deleteProject", {{"projectId", "a"}}}}},
      {"projects-create",
       "{}",
       self,
       {main, onboarding, customers, cardQueries("project-1"), projectDraft(0, 0, "hours")},
       {{"core.addProject", {{"name", "   "}}}, {"core.addProject", {{"name", "  Website  "}}}}},
      {"projects-card",
       twoProjects,
       self,
       {main, onboarding, customers, cardQueries("a"), projectDraft(0, 0, "hours"), projectDraft(0, 1000, "hours"),
        projectDraft(0, 1000, "money"), projectDraft(85.5, 1000, "money")},
       {{"core.updateProject",
         {{"projectId", "a"},
          {"changes",
           {{"color", "teal"},
            {"customerId", "c1"},
            {"hourlyRate", 85.5},
            {"budget", {{"amount", 1000}, {"unit", "money"}, {"period", "total"}}}}}}}}},
      {"projects-no-customers", threeProjects, self, {main, onboarding, customers, cardQueries("a"), projectDraft(0, 0, "hours")}, {}},
      {"projects-paged", many.c_str(), self, {main, onboarding, {"query.mainView", {{"projectLimit", 100}}}}, {}},
      {"projects-invoiced", invoiced, self, panel, {}},
      {"projects-timer", timerOnB, self, panel, {}},
      {"projects-single", R"({"projects": [{"id": "a", "name": "Alpha"}], "selectedProjectId": "a"})", self, panel, {}},
      {"projects-read-only", twoProjects, WorkspaceType::team_member, panel, {}},
  };
}

TEST_F(RecordedReplies, TheInterfaceFixturesHoldWhatTheCoreAnswers)
{
  const bool regenerate = std::getenv("TALLYHOUR_REGENERATE_FIXTURES") != nullptr;
  for (const auto& scenario : scenarios()) {
    const Json recorded = record(scenario);
    const auto path = fixtureFolder / (scenario.name + ".json");
    if (regenerate) {
      std::filesystem::create_directories(fixtureFolder);
      std::ofstream(path) << recorded.dump(2) << '\n';
      continue;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file) << path << " is missing: run core_tests with TALLYHOUR_REGENERATE_FIXTURES=1";
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(Json::parse(text.str()), recorded)
        << scenario.name << ": the core answers differently; run core_tests with TALLYHOUR_REGENERATE_FIXTURES=1";
  }
}

} // namespace
} // namespace tallyhour
