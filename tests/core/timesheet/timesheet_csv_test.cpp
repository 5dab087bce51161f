/*
 * Tests the timesheet CSV export from end to end. csvOf reads a filter JSON against the loaded
 * workspace, matches entries at the fixed timesheetNow and hands the matched positions to
 * timesheetCsv, so each assertion covers filtering and formatting together. The expectations pin
 * the leading bytes, the header, the semicolon separators, quoting of every cell, each language's
 * decimal separator, the apostrophe before formula-like text, wall-clock start times across a
 * summer-time change, and minute rounding. Each test loads its own workspace through the fixture
 * before it exports.
 */
#include "core/timesheet/timesheet_csv.hpp"

#include "core/timesheet/timesheet_query.hpp"

#include "store_fixture.hpp"
#include "timesheet_workspace.hpp"

#include <string>

namespace tallyhour {
namespace {

using testing::timesheetNow;
using TimesheetCsv = testing::StoreFixture;

// Exports start with these bytes. The tests strip exactly bom.size() characters before comparing,
// so changing this shifts every comparison.
constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr std::string_view header =
    R"("date";"start";"duration_hours";"duration_minutes";"customer";"project";)"
    R"("activity";"description";"billable";"invoiced";"invoice_number";)"
    R"("hourly_rate";"amount_net")";

// Builds a fresh I18n and RecordLookup from the store's current state on each call, so a test that
// reloads the store exports the new data.
std::string csvOf(const WorkspaceStore& store, Language language, const Json& filter)
{
  const I18n i18n(language);
  const RecordLookup lookup(store.state());
  SearchTexts texts;
  const auto match =
      matchTimesheet(lookup, i18n, readTimesheetFilter(lookup, filter, timesheetNow), timesheetNow, texts);
  return timesheetCsv(lookup, i18n, match.positions);
}

TEST_F(TimesheetCsv, WritesEveryFieldQuotedWithTheLanguagesDecimalSeparator)
{
  load(testing::timesheetWorkspace());
  const std::string english = csvOf(*store, Language::en, Json::object());
  ASSERT_TRUE(english.starts_with(bom));
  // Rows come newest first. w1 is 1.5 h at the Design rate of 100, giving 150.00. w2 is 1 h at the
  // Web rate of 80, giving 80.00. a1 is not billable, so its amount is 0.00 though its rate is
  // shown. Solo has no rate at all. The quotes in a1's note are doubled, and its semicolon stays
  // inside the quoted cell.
  const std::string expected =
      std::string(header) + "\n" +
      R"("2026-03-14";"23:30:00";"1.0000";"60";"";"Solo";"Old";"Review";"true";"false";"";"0.00";"0.00")"
      "\n"
      R"("2026-03-12";"10:00:00";"2.0000";"120";"Beta GmbH";"App";"Dev";"Bug fix; ""quoted""";"false";"false";"";)"
      R"("100.00";"0.00")"
      "\n"
      R"("2026-03-10";"14:00:00";"1.0000";"60";"ACME";"Web";"Meeting";"Call with Müller";"true";"true";)"
      R"("RE-0001";"80.00";"80.00")"
      "\n"
      R"("2026-03-02";"09:00:00";"1.5000";"90";"ACME";"Web";"Design";"Layout =SUM";"true";"false";"";)"
      R"("100.00";"150.00")";
  EXPECT_EQ(english.substr(bom.size()), expected);

  // German: commas. The activity's rate wins over the project's.
  const std::string german = csvOf(*store, Language::de, Json{{"search", "layout"}});
  EXPECT_EQ(
      german.substr(bom.size()),
      std::string(header) + "\n" +
          R"("2026-03-02";"09:00:00";"1,5000";"90";"ACME";"Web";"Design";"Layout =SUM";"true";"false";"";)"
          R"("100,00";"150,00")");
  for (const Language language : {Language::fr, Language::es, Language::it, Language::nl})
    EXPECT_NE(csvOf(*store, language, Json{{"search", "layout"}}).find("\"1,5000\""), std::string::npos);

  // Nothing matches: the header alone.
  EXPECT_EQ(csvOf(*store, Language::en, Json{{"search", "nothing"}}).substr(bom.size()), header);
}

TEST_F(TimesheetCsv, TextCellsThatASpreadsheetWouldRunGetAnApostrophe)
{
  struct Case {
    const char* note;
    const char* cell;
  };
  // Each expected cell is checked whole. A leading =, +, -, @, tab or carriage return gets an
  // apostrophe, also behind leading spaces or tabs and in full-width form. The same characters
  // later in the text, or leading spaces alone, are left as they are.
  const Case cases[] = {
      {"=SUM(A1)", R"x("'=SUM(A1)")x"},
      {"+1", R"("'+1")"},
      {"-1", R"("'-1")"},
      {"@x", R"("'@x")"},
      {"\tTab", "\"'\tTab\""},
      {"\rReturn", "\"'\rReturn\""},
      {"  =1+1", R"("'  =1+1")"},
      {" \t@x", "\"' \t@x\""},
      {"   -1", R"("'   -1")"},
      {"\uFF1D1+1", "\"'\uFF1D1+1\""},
      {"\uFF0B1", "\"'\uFF0B1\""},
      {"\uFF0D1", "\"'\uFF0D1\""},
      {" \uFF20x", "\"' \uFF20x\""},
      {"Full width \uFF1D fine", "\"Full width \uFF1D fine\""},
      {"   plain", R"("   plain")"},
      {"a;b \"c\"\nnext line", "\"a;b \"\"c\"\"\nnext line\""},
      {"Plain = fine", R"("Plain = fine")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Json entry{{"id", "e"},
               {"projectId", "p"},
               {"startTime", timesheetNow},
               {"durationMs", 60'000},
               {"note", c.note}};
    Json state{{"projects", Json::array({Json{{"id", "p"}, {"name", "@Project"}}})},
               {"entries", Json::array({entry})}};
    load(state.dump());
    const std::string csv = csvOf(*store, Language::en, Json{{"period", "today"}});
    // The project name starting with @ is prefixed too, and an entry without an activity shows the
    // No activity label. The semicolons around the cells anchor the search to whole cells.
    const std::string cells = std::string(";\"'@Project\";\"No activity\";") + c.cell + ";";
    EXPECT_NE(csv.find(cells), std::string::npos) << csv;
  }
}

// Berlin moves its clocks from 02:00 to 03:00 on 2026-03-29: that day has 23 hours, the next one 24
// again, and every start keeps its wall-clock time.
TEST_F(TimesheetCsv, StartsKeepTheirLocalTimeAcrossASummerTimeChange)
{
  Json entries = Json::array();
  // The first three starts are 3'600'000 ms apart, yet the expected local times jump from 01:30 to
  // 03:30. The fourth start lies 109'800'000 ms (30.5 h) after the third, which from 03:30 lands
  // at 10:00 the next day.
  for (const Time start : {1'774'740'600'000, 1'774'744'200'000, 1'774'747'800'000, 1'774'857'600'000})
    entries.push_back(Json{{"id", "e" + std::to_string(start)},
                           {"projectId", "p"},
                           {"startTime", start},
                           {"durationMs", 60'000}});
  load(Json{{"projects", Json::array({Json{{"id", "p"}, {"name", "P"}}})}, {"entries", entries}}.dump());
  const std::string csv = csvOf(*store, Language::en, Json{{"period", "all"}});
  std::string starts;
  // Takes the 24 characters after each newline, which are exactly the quoted date and start cells
  // of a data row. The header, which comes before the first newline, is skipped.
  for (auto line = csv.find('\n'); line != std::string::npos; line = csv.find('\n', line + 1))
    starts += csv.substr(line + 1, 24) + "\n";
  EXPECT_EQ(starts, "\"2026-03-30\";\"10:00:00\";\n"
                    "\"2026-03-29\";\"03:30:00\";\n"
                    "\"2026-03-29\";\"01:30:00\";\n"
                    "\"2026-03-29\";\"00:30:00\";\n");
}

TEST_F(TimesheetCsv, MinutesAreRoundedAndTheFileIsNamedForToday)
{
  Json entry{{"id", "e"}, {"projectId", "p"}, {"startTime", timesheetNow}, {"durationMs", 89'999}};
  load(Json{{"projects", Json::array({Json{{"id", "p"}, {"name", "P"}}})}, {"entries", Json::array({entry})}}
           .dump());
  // 89'999 ms is 0.0249997 h, printed with four decimals as 0.0250. It is also 1.49998 min,
  // rounded to 1.
  EXPECT_NE(csvOf(*store, Language::en, Json::object()).find(R"("0.0250";"1";)"), std::string::npos);
  EXPECT_EQ(timesheetCsvFileName(timesheetNow), "tallyhour-timesheet-2026-03-15.csv");
}

} // namespace
} // namespace tallyhour
