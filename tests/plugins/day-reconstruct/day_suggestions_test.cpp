/*
 * Checks how DayDesk ranks project and activity suggestions for one gap on the fixture's Monday.
 * It covers which reason each candidate gets and its score, the order among ties, that archived
 * items are left out, the limit of six, and that the counts follow edited entries.
 */
#include "day_fixture.hpp"

namespace tallyhour::day_reconstruct {
namespace {

using namespace testing;

// One line per suggestion: key, reason name and score. The expectations show the key as project
// and activity joined by a colon, with nothing after the colon when there is no activity.
std::vector<std::string> ranked(const std::vector<Suggestion>& suggestions)
{
  std::vector<std::string> lines;
  for (const auto& suggestion : suggestions)
    lines.push_back(suggestion.key() + " " + std::string(reasonName(suggestion.reason)) + " " +
                    std::to_string(suggestion.score));
  return lines;
}

struct SuggestionCase {
  std::string name;
  std::vector<EntrySpec> entries;
  std::vector<std::string> expected; // for the gap 10:00–11:00 on Monday
};

class DaySuggestions : public DayFixture {};

TEST_F(DaySuggestions, RanksReasonsPerCombination)
{
  // Offsets from the Monday under test: one week back, then the Tuesday and Wednesday that follow
  // it.
  const LocalDate lastMonday = addDays(monday, -7);
  const LocalDate tuesday = addDays(monday, -6);
  const LocalDate wednesday = addDays(monday, -5);
  // In the habits case p3 was logged on two earlier Mondays, which gives same-weekday 2, and p2
  // twice on a Tuesday around the gap's hours, which gives same-time 2. In the tie case x2 starts
  // later than x1, so p3 leads; y1 and y2 start together, so a1 sorts before a2 by key.
  const std::vector<SuggestionCase> cases = {
      {"the same combination before and after",
       {{"e1", "p1", "a1", at(monday, 9), 60}, {"e2", "p1", "a1", at(monday, 11), 60}},
       {"p1:a1 same-neighbors 0"}},
      {"previous and next differ",
       {{"e1", "p1", "a1", at(monday, 9), 60}, {"e2", "p2", "", at(monday, 11), 60}},
       {"p1:a1 previous 0", "p2: next 0"}},
      {"habits on the weekday, then around the time, then the most recent",
       {{"e1", "p1", "a1", at(monday, 9), 60},
        {"e2", "p1", "a1", at(monday, 11), 60},
        {"w1", "p3", "", at(lastMonday, 15), 30},
        {"w2", "p3", "", at(addDays(lastMonday, -7), 15), 30},
        {"t1", "p2", "", at(tuesday, 9, 0), 30},
        {"t2", "p2", "", at(tuesday, 11, 30), 30},
        {"r1", "p1", "a2", at(wednesday, 20), 30}},
       // p1:a1 counts on Mondays too, but its neighbour reason wins.
       {"p1:a1 same-neighbors 0", "p3: same-weekday 2", "p2: same-time 2", "p1:a2 recent 0"}},
      {"ties go to the more recent start, then the key",
       {{"x1", "p2", "", at(lastMonday, 8), 30},
        {"x2", "p3", "", at(lastMonday, 8, 30), 30},
        {"y1", "p1", "a1", at(wednesday, 20), 30},
        {"y2", "p1", "a2", at(wednesday, 20), 30}},
       {"p3: same-weekday 1", "p2: same-weekday 1", "p1:a1 recent 0", "p1:a2 recent 0"}},
      {"archived projects and activities are left out",
       {{"e1", "old", "", at(monday, 9), 60},
        {"e2", "p2", "gone", at(monday, 11), 60},
        {"w1", "old", "", at(lastMonday, 10), 60},
        {"w2", "p3", "", at(tuesday, 16), 60}},
       {"p3: recent 0"}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // Each case reloads the store and registry, so no entries carry over between cases.
    loadDay(testCase.entries);
    auto made = desk(monday);
    EXPECT_EQ(ranked(made.suggestionsFor(at(monday, 10), at(monday, 11))), testCase.expected);
  }
}

TEST_F(DaySuggestions, KeepsAtMostSixAndTheCountsFollowChanges)
{
  const LocalDate lastMonday = addDays(monday, -7);
  Json projects = Json::array();
  std::vector<EntrySpec> entries;
  // The project list is replaced through extra, so only q1 to q8 exist; each qN is logged at hour
  // N on the previous Monday.
  for (int number = 1; number <= 8; ++number) {
    const auto id = "q" + std::to_string(number);
    projects.push_back({{"id", id}, {"name", "Project " + std::to_string(number)}});
    // q8 twice on Mondays; the others once, later ones more recent.
    entries.push_back({"e" + std::to_string(number), id, "", at(lastMonday, number), 30});
  }
  entries.push_back({"extra", "q8", "", at(addDays(lastMonday, -7), 9), 30});
  loadDay(entries, Json(), {{"projects", projects}});
  {
    auto made = desk(monday);
    // Eight candidates but only six kept: q8 leads with two Mondays, and among the ties the latest
    // starts win, so q2 and q1 drop out.
    EXPECT_EQ(ranked(made.suggestionsFor(at(monday, 10), at(monday, 11))),
              (std::vector<std::string>{"q8: same-weekday 2", "q7: same-weekday 1", "q6: same-weekday 1",
                                        "q5: same-weekday 1", "q4: same-weekday 1", "q3: same-weekday 1"}));
  }
  // Moved to a Tuesday, q8 counts there; the next query reads the changed counts.
  ASSERT_TRUE(store->updateEntry("e8", {{"startTime", at(addDays(lastMonday, 1), 20)}}));
  // With both q8 entries moved to Tuesdays, q8 no longer counts on Mondays, and a desk made
  // afterwards ranks q7 first.
  ASSERT_TRUE(store->updateEntry("extra", {{"startTime", at(addDays(lastMonday, -6), 20)}}));
  auto made = desk(monday);
  EXPECT_EQ(ranked(made.suggestionsFor(at(monday, 10), at(monday, 11))).front(), "q7: same-weekday 1");
}

} // namespace
} // namespace tallyhour::day_reconstruct
