/*
 * Tests timerPanelView on a store loaded through StoreFixture, always at the fixed time newYear.
 * timerPanelWorkspace builds a workspace with three projects and their activities, and each table
 * case appends either a project selection or its own timer. While idle, the panel offers the
 * selected project's non-archived activities alphabetically and preselects a default. While
 * running, it shows only the timer's own project and activity, locks the controls and refuses to
 * start another timer.
 */
#include "core/views/timer_panel_view.hpp"

#include "store_fixture.hpp"

#include <string>

namespace tallyhour {
namespace {

using TimerPanelView = testing::StoreFixture;

// Milliseconds since the epoch, passed in as the view's current time and expected back unchanged
// in "now".
constexpr Time newYear = 1'767'225'600'000;

// "Web" offers Design, Review (its stored default, archived) and Support; "Empty" offers nothing.
std::string timerPanelWorkspace(const std::string& extra)
{
  return R"({"activityScope": "project",
    "projects": [{"id": "web", "name": "Web", "defaultActivityId": "review"}, {"id": "empty", "name": "Empty"},
                 {"id": "paid", "name": "Paid", "defaultActivityId": "support"}],
    "activities": [{"id": "design", "projectId": "web", "name": "Design"},
                   {"id": "review", "projectId": "web", "name": "Review", "archived": true},
                   {"id": "support", "projectId": "paid", "name": "Support"},
                   {"id": "other", "projectId": "paid", "name": "Other"}])" +
         extra + "}";
}

TEST_F(TimerPanelView, WhileIdleOffersTheSelectedProjectsActivitiesWithItsDefault)
{
  // selection is a JSON fragment appended to the workspace, or null to load an empty workspace;
  // reason is the expected startReason key, null when starting is allowed.
  struct Case {
    const char* selection;
    Json activities;
    Json preselected;
    bool canStart;
    Json reason;
  };
  const auto choice = [](Json id, const char* label) { return Json{{"id", id}, {"label", label}}; };
  // A project with no offered activity still gets one choice, with a null id labelled "No
  // activity".
  const Json noActivity = Json::array({choice(nullptr, "No activity")});
  // "Paid" keeps its stored default "support" although "Other" is listed first, while "Web" falls
  // back to "design"; "Empty" can still start without an activity.
  const Case cases[] = {
      // The stored default is archived: the first offered activity is preselected.
      {R"(, "selectedProjectId": "web")", Json::array({choice("design", "Design")}), "design", true, nullptr},
      {R"(, "selectedProjectId": "paid")",
       Json::array({choice("other", "Other"), choice("support", "Support")}), "support", true, nullptr},
      {R"(, "selectedProjectId": "empty")", noActivity, nullptr, true, nullptr},
      // No project at all, so none is selected.
      {nullptr, noActivity, nullptr, false, "errors.projectRequired"},
  };
  for (const auto& c : cases) {
    // A null selection loads "{}", which has no project, so starting is refused with
    // errors.projectRequired.
    load(c.selection ? timerPanelWorkspace(c.selection) : "{}");
    const Json panel = timerPanelView(*store, i18n, newYear);
    // The selection text labels each failure message so the failing case can be told apart.
    const std::string selection = c.selection ? c.selection : "none";
    EXPECT_FALSE(panel["running"]) << selection;
    EXPECT_FALSE(panel["locked"]) << selection;
    EXPECT_EQ(panel["startedAt"], nullptr);
    EXPECT_EQ(panel["now"], newYear);
    EXPECT_EQ(panel["note"], "");
    EXPECT_EQ(panel["activities"], c.activities) << selection;
    EXPECT_EQ(panel["activityId"], c.preselected) << selection;
    EXPECT_EQ(panel["canStart"], c.canStart) << selection;
    EXPECT_EQ(panel["startReason"], c.reason) << selection;
  }
}

TEST_F(TimerPanelView, WhileRunningShowsTheTimersOwnValuesLocked)
{
  struct Case {
    const char* timer;
    const char* status;
    Json activityId;
    const char* activityLabel;
  };
  const Case cases[] = {
      {R"({"projectId": "paid", "activityId": "other", "startedAt": 1767225000000, "note": "Call"})",
       "Paid - Other", "other", "Other"},
      // An archived activity still names what runs.
      {R"({"projectId": "web", "activityId": "review", "startedAt": 1767225000000, "note": "Call"})",
       "Web - Review", "review", "Review"},
      {R"({"projectId": "empty", "startedAt": 1767225000000, "note": "Call"})", "Empty", nullptr,
       "No activity"},
      // The project went away under the timer (loading drops such a timer; a state taken over from
      // another window is not loaded).
      {R"({"projectId": "gone", "startedAt": 1767225000000, "note": "Call"})", "Unknown project", nullptr,
       "No activity"},
  };
  for (const auto& c : cases) {
    const Json timer = Json::parse(c.timer);
    // Every case starts from the same loaded workspace; the case's timer is then written into the
    // state directly, so even the "gone" project survives.
    load(timerPanelWorkspace(
        R"(, "selectedProjectId": "paid", "activeTimer": {"projectId": "paid", "startedAt": 1})"));
    WorkspaceState state = store->state();
    // A missing activityId becomes nullopt, which the panel shows as a null id labelled "No
    // activity".
    state.activeTimer = ActiveTimer{.projectId = timer["projectId"],
                                    .activityId = timer.contains("activityId")
                                                      ? std::optional<std::string>(timer["activityId"])
                                                      : std::nullopt,
                                    .startedAt = timer["startedAt"],
                                    .note = timer["note"]};
    // Rebuilding the store from the edited state with the fixture's services lets the view see the
    // timer without loading it.
    store = std::make_unique<WorkspaceStore>(std::move(state), WorkspaceStore::Services{clock, ids, i18n});
    const Json panel = timerPanelView(*store, i18n, newYear);
    EXPECT_TRUE(panel["running"]) << c.timer;
    EXPECT_TRUE(panel["locked"]) << c.timer;
    // startedAt comes from the timer, not from the newYear clock.
    EXPECT_EQ(panel["startedAt"], 1'767'225'000'000);
    EXPECT_EQ(panel["status"], c.status);
    EXPECT_EQ(panel["note"], "Call");
    EXPECT_EQ(panel["activityId"], c.activityId) << c.timer;
    // While running, the list holds only the timer's own activity, even an archived one, so the
    // locked selector can still name it.
    EXPECT_EQ(panel["activities"], Json::array({Json{{"id", c.activityId}, {"label", c.activityLabel}}}))
        << c.timer;
    EXPECT_FALSE(panel["canStart"]);
    // Any running timer blocks a new start, whatever project is selected.
    EXPECT_EQ(panel["startReason"], "errors.timerAlreadyRunning");
  }
}

} // namespace
} // namespace tallyhour
