/*
 * Checks entryListView, which lists the selected project's entries newest first, a page at a time.
 * It reports the total and, for each row, which of edit, delete and restart are allowed, with a
 * reason key for each refusal. The workspace helper builds the JSON state each test loads, with
 * optional extra keys merged on top.
 */
#include "core/views/entry_list_view.hpp"

#include "store_fixture.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

using EntryListView = testing::StoreFixture;

// Entries e0…e{count-1} of "web" one hour apart, e2 invoiced; one entry of another project.
std::string workspace(int count, const std::string& extra = "")
{
  Json entries = Json::array();
  for (int i = 0; i < count; ++i) {
    // Each entry starts 3'600'000 ms after the previous one, so a higher index is newer.
    Json entry{{"id", "e" + std::to_string(i)},
               {"projectId", "web"},
               {"activityId", "design"},
               {"startTime", 1'767'225'600'000 + i * 3'600'000LL},
               {"durationMs", 1'800'000}};
    if (i == 2) {
      entry["invoiced"] = true;
      entry["invoiceId"] = "i1";
    }
    entries.push_back(entry);
  }
  // x belongs to app, so it never counts toward web's rows or total.
  entries.push_back(
      Json{{"id", "x"}, {"projectId", "app"}, {"startTime", 1'767'300'000'000}, {"durationMs", 60'000}});
  Json state{
      {"projects", Json::array({Json{{"id", "web"}, {"name", "Web"}}, Json{{"id", "app"}, {"name", "App"}}})},
      {"activities", Json::array({Json{{"id", "design"}, {"projectId", "web"}, {"name", "Design"}}})},
      {"invoices", Json::array({Json{{"id", "i1"}, {"number", "0001"}}})},
      {"selectedProjectId", "web"},
      {"entries", entries}};
  // update replaces top-level keys, so extra adds keys such as settings or activeTimer; an
  // "entries" key would replace the whole list.
  if (!extra.empty())
    state.update(Json::parse(extra));
  return state.dump();
}

std::vector<std::string> rowIds(const Json& view)
{
  std::vector<std::string> list;
  for (const auto& row : view["rows"])
    list.push_back(row["entry"]["id"]);
  return list;
}

TEST_F(EntryListView, ListsTheSelectedProjectsNewestEntriesAPageAtATime)
{
  load(workspace(30));
  const Json first = entryListView(*store, i18n);
  // total counts every web entry, not just the page.
  EXPECT_EQ(first["total"], 30);
  EXPECT_EQ(first["page"], entryRowsPage);
  ASSERT_EQ(first["rows"].size(), 20U);
  // Newest first, the first page runs from e29 down to e10, which is 20 rows.
  EXPECT_EQ(rowIds(first).front(), "e29");
  EXPECT_EQ(rowIds(first).back(), "e10");
  EXPECT_EQ(first["rows"][0]["activityName"], "Design");
  // A limit above the total returns all 30 rows; a limit of 3 returns the three newest.
  EXPECT_EQ(rowIds(entryListView(*store, i18n, 40)).size(), 30U);
  EXPECT_EQ(rowIds(entryListView(*store, i18n, 3)), (std::vector<std::string>{"e29", "e28", "e27"}));
  EXPECT_TRUE(first["confirmDelete"]);

  // confirmDelete follows the confirmEntryDelete setting; it is true when the setting is absent.
  load(workspace(0, R"({"settings": {"confirmEntryDelete": false}})"));
  const Json none = entryListView(*store, i18n);
  EXPECT_EQ(none["total"], 0);
  EXPECT_EQ(none["rows"], Json::array());
  EXPECT_FALSE(none["confirmDelete"]);
  // Without a selected project the view has a null projectId and a total of 0.
  load("{}");
  EXPECT_EQ(entryListView(*store, i18n)["projectId"], nullptr);
  EXPECT_EQ(entryListView(*store, i18n)["total"], 0);
}

TEST_F(EntryListView, RowsSayWhichActionsTheyAllowAndWhyNot)
{
  struct Case {
    const char* extra;
    const char* entry;
    Json can;
    Json reasons;
  };
  const char* running = R"({"activeTimer": {"projectId": "web", "startedAt": 1767400000000}})";
  // The invoiced e2 locks edit and delete but can still be restarted. A running timer blocks edit
  // and restart but not delete. reasons has keys only for refused actions.
  const Case cases[] = {
      {"", "e1", {{"edit", true}, {"delete", true}, {"restart", true}}, Json::object()},
      {"",
       "e2",
       {{"edit", false}, {"delete", false}, {"restart", true}},
       {{"edit", "entryList.invoicedLocked"}, {"delete", "entryList.invoicedLocked"}}},
      {running,
       "e1",
       {{"edit", false}, {"delete", true}, {"restart", false}},
       {{"edit", "entryList.timerRunning"}, {"restart", "errors.timerAlreadyRunning"}}},
      {running,
       "e2",
       {{"edit", false}, {"delete", false}, {"restart", false}},
       {{"edit", "entryList.invoicedLocked"},
        {"delete", "entryList.invoicedLocked"},
        {"restart", "errors.timerAlreadyRunning"}}},
  };
  for (const auto& c : cases) {
    load(workspace(3, c.extra));
    const Json view = entryListView(*store, i18n);
    const auto& rows = view["rows"];
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const Json& candidate) { return candidate["entry"]["id"] == c.entry; });
    ASSERT_NE(row, rows.end()) << c.entry;
    EXPECT_EQ((*row)["can"], c.can) << c.extra << " " << c.entry;
    EXPECT_EQ((*row)["reasons"], c.reasons) << c.extra << " " << c.entry;
  }
}

} // namespace
} // namespace tallyhour
