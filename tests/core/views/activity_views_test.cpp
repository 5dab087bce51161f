/*
 * Tests the activity views against the store. activityDraftView checks a typed name and rate
 * before saving. projectActivityListView and globalActivityListView describe the rows, the
 * effective default, and which actions each workspace type may take. The draft test also sends
 * each draft to the store's addActivity or updateActivity, so the view's duplicate check and the
 * store's refusal must agree. Cases reload the workspace through the fixture's load, which keeps
 * one case's store changes out of the next.
 */
#include "core/views/activity_draft_view.hpp"
#include "core/views/activity_list_view.hpp"

#include "store_fixture.hpp"

#include <string>

namespace tallyhour {
namespace {

using ActivityViews = testing::StoreFixture;

// Two projects; "Ärger" belongs to p1, "Support" is global, "Alt" is an archived activity of p1.
std::string activityWorkspace(const char* scope)
{
  // The scope string is spliced into the JSON unescaped, so only plain scope names fit.
  return std::string(R"({"activityScope": ")") + scope + R"(",
    "projects": [{"id": "p1", "name": "Web"}, {"id": "p2", "name": "App"}],
    "activities": [{"id": "a1", "projectId": "p1", "name": "Ärger"},
                   {"id": "a2", "projectId": "p1", "name": "Alt", "archived": true},
                   {"id": "g1", "name": "Support"}]})";
}

TEST_F(ActivityViews, TheDraftCheckRefusesWhatTheListMayNotAdd)
{
  struct Case {
    const char* scope;
    const char* projectId;  // the list typed into: empty for the global one
    const char* activityId; // the activity edited, empty for a new one
    Json draft;
    Json problem;
  };
  // hourlyRate stays a Json so that a case can pass null, a negative number or a string.
  const auto typed = [](const char* name, bool billable, Json rate) {
    return Json{{"name", name}, {"billable", billable}, {"hourlyRate", std::move(rate)}};
  };
  const Json none;
  // Names compare without case, including umlauts, and after trimming. Archived activities still
  // count, so " ALT " clashes with Alt. In project scope only the same project's activities count,
  // and a billable new activity needs a rate of zero or more. A blank name passes because the
  // store supplies one. In global scope the name is checked against the global list and no rate is
  // needed. On renaming, an activity's own name and activities of other owners do not count.
  const Case cases[] = {
      {"project", "p1", "", typed("ärger", true, 80), "activities.duplicateProject"},
      {"project", "p1", "", typed(" ALT ", false, none), "activities.duplicateProject"},
      {"project", "p2", "", typed("Ärger", true, 80), nullptr},
      {"project", "p2", "", typed("Support", true, 80), nullptr}, // the global one is not the project's
      {"project", "p2", "", typed("Design", true, none), "activities.rateRequired"},
      {"project", "p2", "", typed("Design", true, -1), "activities.rateRequired"},
      {"project", "p2", "", typed("Design", true, "abc"), "activities.rateRequired"},
      {"project", "p2", "", typed("Design", true, 0), nullptr},
      {"project", "p2", "", typed("Design", false, none), nullptr},
      {"project", "p2", "", typed("  ", true, 10), nullptr}, // the store names an empty name itself
      {"mixed", "p1", "", typed("support", true, 10), nullptr},
      {"mixed", "p1", "", typed("ÄRGER", true, 10), "activities.duplicateProject"},
      {"global", "p2", "", typed("support", true, none), "activities.duplicateGlobal"},
      {"global", "p2", "", typed("Design", true, none),
       nullptr}, // becomes global: the project's rate applies
      {"global", "", "", typed("SUPPORT", true, none), "activities.duplicateGlobal"},
      // Renaming: only the other activities of the same owner count, and no rate is asked for.
      {"project", "p1", "a1", typed("alt", true, none), "activities.duplicateProject"},
      {"project", "p1", "a1", typed("ÄRGER", true, none), nullptr},
      {"project", "p1", "g1", typed("Ärger", true, none), nullptr},
      {"project", "", "g1", typed("Support", true, none), nullptr},
      {"project", "p1", "missing", typed("Ärger", true, none), nullptr},
  };
  for (const auto& c : cases) {
    load(activityWorkspace(c.scope));
    const std::string situation =
        std::string(c.scope) + " " + c.projectId + " " + c.activityId + " " + c.draft.dump();
    EXPECT_EQ(activityDraftView(*store, c.projectId, c.activityId, c.draft)["problem"], c.problem)
        << situation;
    // A name the check calls taken is one the store refuses too, and the other way round.
    const bool duplicate =
        c.problem.is_string() && c.problem.get<std::string>().starts_with("activities.dup");
    const std::string name = c.draft["name"];
    if (std::string_view(c.activityId).empty()) {
      const auto added =
          store->addActivity(c.projectId, name, c.draft["billable"].get<bool>(), c.draft["hourlyRate"]);
      // A blank name fails in the store with activityNameRequired and is skipped. For every other
      // draft, the store must answer duplicateActivityProject exactly when the view reported a
      // duplicate, whether a project duplicate or a global one.
      if (added || added.error().code != "activityNameRequired") {
        EXPECT_EQ(!added && added.error().code == "duplicateActivityProject", duplicate) << situation;
      }
    } else if (store->findActivity(c.activityId)) {
      const auto renamed = store->updateActivity(c.activityId, Json{{"name", name}});
      EXPECT_EQ(!renamed && renamed.error().code == "duplicateActivityProject", duplicate) << situation;
    }
  }
}

TEST_F(ActivityViews, AProjectListMarksItsEffectiveDefault)
{
  struct Case {
    const char* situation;
    Json defaultActivityId;
    const char* expected; // nullptr: no row is the default
    const char* activities;
  };
  // Beta is listed before Alpha, so a default picked by name rather than by order shows up as a.
  constexpr const char* three = R"([{"id": "b", "projectId": "p1", "name": "Beta"},
      {"id": "a", "projectId": "p1", "name": "Alpha"}, {"id": "z", "projectId": "p1", "name": "Zulu", "archived": true}])";
  const Case cases[] = {
      {"stored and selectable", "b", "b", three},
      {"stored but archived: the first by name", "z", "a", three},
      {"stored but unknown", "gone", "a", three},
      {"none stored", nullptr, "a", three},
      {"none selectable", "z", nullptr,
       R"([{"id": "z", "projectId": "p1", "name": "Zulu", "archived": true}])"},
  };
  for (const auto& c : cases) {
    // defaultActivityId is a Json so that nullptr dumps as null, meaning no stored default.
    load(R"({"activityScope": "project", "projects": [{"id": "p1", "name": "Web", "defaultActivityId": )" +
         c.defaultActivityId.dump() + R"(}], "activities": )" + c.activities + "}");
    const Json view = projectActivityListView(*store, WorkspaceType::self_managed, "p1", true);
    Json defaults = Json::array();
    for (const auto& row : view["rows"]) {
      if (row["isDefault"] == true)
        defaults.push_back(row["activity"]["id"]);
    }
    // At most one row is flagged. It is the stored default when that is selectable, otherwise the
    // first unarchived activity by name, otherwise none.
    EXPECT_EQ(defaults, c.expected ? Json::array({c.expected}) : Json::array()) << c.situation;
  }
}

TEST_F(ActivityViews, RowsAndListsSayWhatMayBeDone)
{
  // %s is replaced by the scope through in(). a, m, z and g cover a plain, a managed, an archived
  // and a global activity.
  constexpr const char* document = R"({"activityScope": "%s",
    "projects": [{"id": "p1", "name": "Web"}],
    "activities": [{"id": "a", "projectId": "p1", "name": "Alpha"},
                   {"id": "m", "projectId": "p1", "name": "Managed", "managed": true},
                   {"id": "z", "projectId": "p1", "name": "Zulu", "archived": true},
                   {"id": "g", "name": "Global"}]})";
  const auto in = [&](const char* scope) {
    std::string text = document;
    text.replace(text.find("%s"), 2, scope);
    return text;
  };
  const auto can = [](bool edit, bool archive, bool reactivate, bool makeDefault) {
    return Json{
        {"edit", edit}, {"archive", archive}, {"reactivate", reactivate}, {"makeDefault", makeDefault}};
  };
  struct Case {
    const char* situation;
    std::string document;
    WorkspaceType type;
    bool globalList;
    bool canAdd;
    Json rows; // activity id → can
  };
  // In a self-managed project list, the managed m allows nothing, and the archived z may only be
  // edited or reactivated. makeDefault is offered only in project lists. A team member may change
  // nothing and add nothing.
  const Case cases[] = {
      {"own project list", in("mixed"), WorkspaceType::self_managed, false, true,
       Json{{"a", can(true, true, false, true)},
            {"g", can(true, true, false, true)},
            {"m", can(false, false, false, false)},
            {"z", can(true, false, true, false)}}},
      {"team member's project list", in("mixed"), WorkspaceType::team_member, false, false,
       Json{{"a", can(false, false, false, false)},
            {"g", can(false, false, false, false)},
            {"m", can(false, false, false, false)},
            {"z", can(false, false, false, false)}}},
      {"global list in scope global", in("global"), WorkspaceType::self_managed, true, true,
       Json{{"g", can(true, true, false, false)}}},
      {"team member's global list", in("global"), WorkspaceType::team_member, true, false,
       Json{{"g", can(false, false, false, false)}}},
      // Without a project the store adds an activity only in scope global.
      {"global list in scope project", in("project"), WorkspaceType::self_managed, true, false,
       Json{{"g", can(true, true, false, false)}}},
  };
  for (const auto& c : cases) {
    load(c.document, c.type);
    const Json view = c.globalList ? globalActivityListView(*store, c.type)
                                   : projectActivityListView(*store, c.type, "p1", true);
    EXPECT_EQ(view["canAdd"], c.canAdd) << c.situation;
    // The name limit is reported as 100 for every list and workspace type.
    EXPECT_EQ(view["nameMaxLength"], 100) << c.situation;
    Json rows = Json::object();
    for (const auto& row : view["rows"])
      rows[row["activity"]["id"].get<std::string>()] = row["can"];
    EXPECT_EQ(rows, c.rows) << c.situation;
  }
}

} // namespace
} // namespace tallyhour
