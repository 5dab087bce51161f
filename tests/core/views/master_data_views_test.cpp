/*
 * Checks the views the core builds from a workspace: each test loads a workspace document into the
 * store fixture, calls mainView, settingsView, settingsDraftView or projectDraftView, and compares
 * fields of the returned JSON. Most tests are tables of cases whose situation text is streamed
 * into every assertion, so a failure names its case. The project-list tests cover what each row
 * permits and why not, paging with the id of the next visible project, and the gap that keeps the
 * selected project's page in the list. The settings tests cover the sections per workspace type
 * and the number the next invoice would get.
 */
#include "core/views/master_data_views.hpp"
#include "core/views/project_draft_view.hpp"
#include "core/views/settings_draft_view.hpp"

#include "store_fixture.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

using MasterDataViews = testing::StoreFixture;

// Three visible projects p1, p2 and p3, with the archived z between p1 and p2; p2 carries an
// invoiced entry, which is what locks its rename and delete in the cases below.
constexpr const char* threeProjects = R"({"projects": [{"id": "p1", "name": "Web"},
    {"id": "z", "name": "Old", "archived": true}, {"id": "p2", "name": "App"}, {"id": "p3", "name": "Docs"}],
  "entries": [{"id": "e2", "projectId": "p2", "startTime": 1, "durationMs": 1, "invoiced": true, "invoiceId": "i1"}],
  "invoices": [{"id": "i1", "number": "0001"}]})";

// Returns threeProjects with a running timer on the given project, so the cases can compare the
// project holding the timer with the others.
std::string withTimerOn(std::string_view projectId)
{
  std::string document = threeProjects;
  // Drops the document's closing brace so another member can be appended; the appended text ends
  // with that brace again, so `...}]}` becomes `...}], "activeTimer": {...}}`.
  document.pop_back();
  return document + R"(, "activeTimer": {"projectId": ")" + std::string(projectId) + R"(", "startedAt": 1}})";
}

TEST_F(MasterDataViews, ProjectRowsCarryWhatMayBeDoneAndWhyNot)
{
  // One row of the table: the workspace, the type it is viewed as, the project whose row is
  // checked, and the expected `can` flags and `reasons` keys, where a permitted action has no
  // reason.
  struct Case {
    const char* situation;
    std::string document;
    WorkspaceType type;
    const char* projectId;
    Json can;
    Json reasons;
  };
  // Builds the `can` object in one fixed shape; the parameter `remove` fills the key `delete`,
  // which cannot be a parameter name in C++.
  const auto can = [](bool select, bool rename, bool edit, bool duplicate, bool remove, bool move) {
    return Json{{"select", select},       {"rename", rename}, {"edit", edit},
                {"duplicate", duplicate}, {"delete", remove}, {"move", move}};
  };
  // A running timer locks every edit but duplicate, on its own project too, and blocks a switch to
  // any other project; a team member may only select, with every other action explained by the
  // read-only hint.
  const Case cases[] = {
      {"idle", threeProjects, WorkspaceType::self_managed, "p1", can(true, true, true, true, true, true),
       Json::object()},
      {"invoiced", threeProjects, WorkspaceType::self_managed, "p2",
       can(true, false, true, true, false, true),
       Json{{"rename", "projects.lockedInvoiced"}, {"delete", "projects.lockedInvoiced"}}},
      {"timer elsewhere", withTimerOn("p1"), WorkspaceType::self_managed, "p3",
       can(false, false, false, true, false, false),
       Json{{"select", "projects.switchBlocked"},
            {"rename", "projects.lockedTimer"},
            {"edit", "projects.lockedTimer"},
            {"delete", "projects.lockedTimer"},
            {"move", "projects.lockedTimer"}}},
      {"timer here", withTimerOn("p3"), WorkspaceType::self_managed, "p3",
       can(true, false, false, true, false, false),
       Json{{"rename", "projects.lockedTimer"},
            {"edit", "projects.lockedTimer"},
            {"delete", "projects.lockedTimer"},
            {"move", "projects.lockedTimer"}}},
      {"team member", threeProjects, WorkspaceType::team_member, "p1",
       can(true, false, false, false, false, false),
       Json{{"rename", "projects.readOnlyHint"},
            {"edit", "projects.readOnlyHint"},
            {"duplicate", "projects.readOnlyHint"},
            {"delete", "projects.readOnlyHint"},
            {"move", "projects.readOnlyHint"}}},
      // With one project shown there is nothing to reorder, and nothing to explain.
      {"single",
       R"({"projects": [{"id": "p1", "name": "Web"}, {"id": "z", "name": "Old", "archived": true}]})",
       WorkspaceType::self_managed, "p1", can(true, true, true, true, true, false), Json::object()},
  };
  // Every case loads its own document into the fixture's store, so no case sees what an earlier
  // one left.
  for (const auto& c : cases) {
    load(c.document);
    const Json view = mainView(*store, c.type);
    const Json* row = nullptr;
    // Searches the rows by project id; the pointer stays null when the project is not listed,
    // which the assertion below turns into a failure of that case.
    for (const auto& candidate : view["projects"]) {
      if (candidate["project"]["id"] == c.projectId)
        row = &candidate;
    }
    ASSERT_NE(row, nullptr) << c.situation;
    EXPECT_EQ((*row)["can"], c.can) << c.situation;
    EXPECT_EQ((*row)["reasons"], c.reasons) << c.situation;
    // Adding projects is offered to self-managed workspaces only, whichever project is checked.
    EXPECT_EQ(view["canAddProject"], c.type == WorkspaceType::self_managed) << c.situation;
  }
}

// Limits the list to two rows, then uses nextProjectId as the panel does when a row is dragged to
// the bottom of a page.
TEST_F(MasterDataViews, APageNamesTheNextVisibleProjectSoAMoveToItsEndLandsRight)
{
  load(threeProjects);
  const Json firstTwo = mainView(*store, WorkspaceType::self_managed, 2);
  ASSERT_EQ(firstTwo["projects"].size(), 2u);
  // projectCount counts visible projects only, p1, p2 and p3 but not the archived z, even though
  // only two rows are shown.
  EXPECT_EQ(firstTwo["projectCount"], 3);
  // p3 is the first visible project after the page; without a limit every project fits and there
  // is no next one.
  EXPECT_EQ(firstTwo["nextProjectId"], "p3");
  EXPECT_EQ(mainView(*store, WorkspaceType::self_managed)["nextProjectId"], nullptr);

  // The panel moves the first row to the end of its page: before the project after the page.
  ASSERT_TRUE(store->moveProject("p1", firstTwo["nextProjectId"].get<std::string>()));
  std::vector<std::string> shown;
  const Json after = mainView(*store, WorkspaceType::self_managed);
  for (const auto& row : after["projects"])
    shown.push_back(row["project"]["id"]);
  // Inserting p1 before p3 puts it last among the page's projects: p2, p1, then p3.
  EXPECT_EQ(shown, (std::vector<std::string>{"p2", "p1", "p3"}));
}

// Projects `p0` … `p129` in this order, `p10` archived: 129 listed, over three pages.
std::string manyProjects(std::string_view selectedId)
{
  // Writes the selected id first; a case that wants no selection passes p0 and clears it
  // afterwards.
  std::string document = R"({"selectedProjectId": ")" + std::string(selectedId) + R"(", "projects": [)";
  for (int index = 0; index < 130; ++index) {
    // The separator is left out before the first entry, and only index 10 is written as archived.
    document += (index ? ", " : "") + std::string(R"({"id": "p)") + std::to_string(index) +
                R"(", "name": "P)" + std::to_string(index) +
                (index == 10 ? R"(", "archived": true})" : R"("})");
  }
  return document + "]}";
}

TEST_F(MasterDataViews, TheListHoldsThePageOfTheSelectedProject)
{
  struct Case {
    const char* situation;
    const char* selectedId; // nullptr: none
    std::int64_t limit;
    std::size_t rows;    // the list's start
    std::size_t skipped; // then left out before the selected project's page, which follows
  };
  // The cases expect pages of 50 listed rows: the list grows to the end of the selected project's
  // page when that page starts within the asked limit, and otherwise keeps the limit and adds that
  // page after a gap. E.g. p105 is listed at index 104, on the page from 100; a limit of 100 grows
  // to all 129 rows, while a limit of 70 keeps 70 rows, skips 30 and adds rows 100 to 128.
  const Case cases[] = {
      {"selected within the first page", "p3", projectRowsPage, 50, 0},
      {"selected last on the first page", "p50", projectRowsPage, 50, 0},
      {"selected first on the second page", "p51", projectRowsPage, 100, 0},
      {"selected beyond the first page", "p75", projectRowsPage, 100, 0},
      {"selected last project, far down", "p129", projectRowsPage, 50, 50},
      {"selected on the third page, two pages asked for", "p105", 100, 129, 0},
      {"selected on the third page, fewer rows asked for", "p105", 70, 70, 30},
      {"selected on the second page of a short start", "p75", 20, 20, 30},
      {"selected within a longer list the page asked for", "p75", 120, 120, 0},
      {"selected within a shorter list the page asked for", "p3", 20, 20, 0},
      {"selected beyond a shorter list the page asked for", "p30", 20, 50, 0},
      {"archived project selected", "p10", projectRowsPage, 50, 0},
      {"no project selected", nullptr, projectRowsPage, 50, 0},
  };
  // The visible ids in list order, 129 of them with p10 left out, so p105 sits at index 104 here.
  std::vector<std::string> listed;
  for (int index = 0; index < 130; ++index) {
    if (index != 10)
      listed.push_back("p" + std::to_string(index));
  }
  for (const auto& c : cases) {
    // manyProjects always writes a selection, so the no-selection case loads p0 and then rebuilds
    // the store from the same state with the selection cleared.
    load(manyProjects(c.selectedId ? c.selectedId : "p0"));
    if (!c.selectedId) {
      WorkspaceState state = store->state();
      state.selectedProjectId.reset();
      store = std::make_unique<WorkspaceStore>(
          state, WorkspaceStore::Services{clock, ids, i18n, WorkspaceType::self_managed});
    }
    const Json view = mainView(*store, WorkspaceType::self_managed, c.limit);
    std::vector<std::string> shown;
    for (const auto& row : view["projects"])
      shown.push_back(row["project"]["id"]);
    // The list's start in order and, after a gap, the whole page of the selected project.
    std::vector<std::string> expected(listed.begin(), listed.begin() + c.rows);
    std::size_t end = c.rows;
    if (c.skipped > 0) {
      // The selected page stops at the list's end: for p129, 50 + 50 + 50 is 150, clamped to the
      // 129 listed rows.
      end = std::min(listed.size(), c.rows + c.skipped + projectRowsPage);
      expected.insert(expected.end(), listed.begin() + c.rows + c.skipped, listed.begin() + end);
      // The gap names where it sits among the shown rows and how many listed projects it stands
      // for.
      EXPECT_EQ(view["projectGap"], (Json{{"index", c.rows}, {"count", c.skipped}})) << c.situation;
    } else {
      EXPECT_FALSE(view.contains("projectGap")) << c.situation;
    }
    EXPECT_EQ(shown, expected) << c.situation;
    EXPECT_EQ(view["projectCount"], 129) << c.situation;
    // nextProjectId is the listed project right after the last one shown, or null once the shown
    // rows reach the list's end.
    EXPECT_EQ(view["nextProjectId"], end < listed.size() ? Json(listed[end]) : Json(nullptr)) << c.situation;
    // The selection is reported even when it is the archived p10, which has no row.
    EXPECT_EQ(view["selectedProjectId"], c.selectedId ? Json(c.selectedId) : Json(nullptr)) << c.situation;
  }
}

TEST_F(MasterDataViews, SettingsShowTheSectionsOfTheWorkspaceAndTheNextNumber)
{
  // The stored next number 3 is lower than the number of the existing RE-0007 invoice under the
  // same prefix.
  load(R"({"company": {"invoiceNumberPrefix": "RE-", "nextInvoiceNumber": 3},
    "invoices": [{"id": "i1", "number": "RE-0007"}]})");
  const Json member = settingsView(*store, WorkspaceType::team_member);
  // A team member sees five sections; a self-managed workspace sees ten.
  EXPECT_EQ(member["sections"], (Json{"general", "tracking", "backup", "security", "plugins"}));
  const Json own = settingsView(*store, WorkspaceType::self_managed);
  EXPECT_EQ(own["sections"].size(), 10u);
  // The minimum is one past the highest number used with the prefix, 7 + 1, and wins over the
  // stored 3; the preview pads it to four digits.
  EXPECT_EQ(own["minimumInvoiceNumber"], 8);
  EXPECT_EQ(own["invoiceNumberPreview"], "RE-0008");
}

TEST_F(MasterDataViews, TheDraftViewJudgesWhatIsBeingTyped)
{
  // Invoices exist under two prefixes, RE- up to 7 and 2026- up to 12, so the minimum depends on
  // the prefix typed.
  load(R"({"company": {"invoiceNumberPrefix": "RE-", "nextInvoiceNumber": 3},
    "settings": {"timePickerMinTime": "06:00", "timePickerMaxTime": "22:00"},
    "invoices": [{"id": "i1", "number": "RE-0007"}, {"id": "i2", "number": "2026-12"}]})");
  struct Case {
    const char* situation;
    Json company, settings, customer;
    const char* preview;
    int minimum;
    Json blocker;
  };
  const Json none = Json::object();
  // A typed 12.7 shows as RE-0012 while the minimum stays 8; the prefix 2026- finds 2026-12 and
  // gives 13, above the stored 3; a prefix without invoices and 0 typed gives 1; a number longer
  // than four digits shows unpadded. Equal, reversed and unpadded times give the time-range
  // blocker, and a customer named only by spaces gives the name blocker, while a null customer is
  // not judged.
  const Case cases[] = {
      {"stored values", none, none, nullptr, "RE-0008", 8, nullptr},
      {"higher number typed", Json{{"nextInvoiceNumber", 12.7}}, none, nullptr, "RE-0012", 8, nullptr},
      {"other prefix", Json{{"invoiceNumberPrefix", "2026-"}}, none, nullptr, "2026-0013", 13, nullptr},
      {"fresh prefix, zero typed", Json{{"invoiceNumberPrefix", "X"}, {"nextInvoiceNumber", 0}}, none,
       nullptr, "X0001", 1, nullptr},
      {"long number", Json{{"nextInvoiceNumber", 123456}}, none, nullptr, "RE-123456", 8, nullptr},
      {"equal times", none, Json{{"timePickerMinTime", "09:00"}, {"timePickerMaxTime", "09:00"}}, nullptr,
       "RE-0008", 8, "settings.errors.timeRange"},
      {"reversed times", none, Json{{"timePickerMaxTime", "05:00"}}, nullptr, "RE-0008", 8,
       "settings.errors.timeRange"},
      {"unreadable time", none, Json{{"timePickerMinTime", "6:00"}}, nullptr, "RE-0008", 8,
       "settings.errors.timeRange"},
      {"customer without name", none, none, Json{{"name", "  "}}, "RE-0008", 8,
       "settings.errors.customerName"},
      {"customer with name", none, none, Json{{"name", "ACME"}}, "RE-0008", 8, nullptr},
  };
  for (const auto& c : cases) {
    // Fields left out of the typed objects come from the store: the reversed case types only the
    // maximum, 05:00, which falls before the stored minimum 06:00.
    const Json view = settingsDraftView(*store, c.company, c.settings, c.customer);
    EXPECT_EQ(view["invoiceNumberPreview"], c.preview) << c.situation;
    EXPECT_EQ(view["minimumInvoiceNumber"], c.minimum) << c.situation;
    EXPECT_EQ(view["blocker"], c.blocker) << c.situation;
  }
}

// needsRate holds only for a money budget with a positive amount while the rate is zero, negative
// or not a number; an hours budget, a zero amount or a null budget need no rate.
TEST(ProjectDraftView, AMoneyBudgetWithoutRateNeedsOne)
{
  const auto money = [](double amount) {
    return Json{{"amount", amount}, {"unit", "money"}, {"period", "total"}};
  };
  const std::pair<Json, bool> cases[] = {
      {Json{{"hourlyRate", 0}, {"budget", money(500)}}, true},
      {Json{{"hourlyRate", -5}, {"budget", money(500)}}, true},
      {Json{{"hourlyRate", "abc"}, {"budget", money(500)}}, true},
      {Json{{"hourlyRate", 80}, {"budget", money(500)}}, false},
      {Json{{"hourlyRate", 0}, {"budget", money(0)}}, false}, // no budget at all
      {Json{{"hourlyRate", 0}, {"budget", {{"amount", 10}, {"unit", "hours"}}}}, false},
      {Json{{"hourlyRate", 0}, {"budget", nullptr}}, false},
  };
  // The changes are dumped into the message so a failing case shows what it typed.
  for (const auto& [changes, needsRate] : cases)
    EXPECT_EQ(projectDraftView(changes)["needsRate"], needsRate) << changes.dump();
}

} // namespace
} // namespace tallyhour
