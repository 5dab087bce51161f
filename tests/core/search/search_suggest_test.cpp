/*
 * Tests the search suggester: accent- and case-blind folding, scores set by where a term is found,
 * ranking within a limit, typo-tolerant matching, marked title pieces, snippets, the named keyword
 * and its JSON form, and replacing or appending entries. Every term of a query must be found and
 * the scores of the terms add up, so the multi-term cases check sums of single-term scores.
 */
#include "core/search/search_suggest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyhour {
namespace {

// Reduces results to their scores in result order, so one comparison checks both what was found
// and how it ranks.
std::vector<int> scoresOf(const std::vector<SearchResult>& results)
{
  std::vector<int> scores;
  for (const SearchResult& result : results)
    scores.push_back(result.score);
  return scores;
}

TEST(SearchSuggest, FoldingDropsAccentsAndCase)
{
  EXPECT_EQ(foldForSearch("Société GÉNÉRALE"), "societe generale");
  EXPECT_EQ(foldForSearch("ÄÖÜ ß Ångström"), "aou ß angstrom");
  EXPECT_EQ(foldForSearch("e\xCC\x81t\xC3\xA9"), "ete"); // a combining accent and a precomposed one
  EXPECT_EQ(foldForSearch("İstanbul ǅ"), "istanbul ǆ");  // no canonical decomposition
  // A byte that is not valid UTF-8 is replaced by a fixed sequence rather than dropped or copied
  // through.
  EXPECT_EQ(foldForSearch("Ab\xff"), "ab\xEF\xBF\xBD");
}

TEST(SearchSuggest, ExactScoresByWhereTheTermIsFound)
{
  const SearchSuggest search({{.title = "Invoice numbers",
                               .keywords = {"Billing", "tax rate"},
                               .context = "Settings",
                               .text = "Set the next number of your invoices here, via e-mail. Abc"}});
  struct Case {
    const char* query;
    int score; // 0: not found
  };
  // The single-term scores form a ladder: 40 when the term starts the title, 30 at the start of a
  // later title word ("numb"), 20 inside a title word ("voice"); a keyword gives 26, 18 and 10 in
  // the same places, the context 6 at a word start, the text 5 at a word start and 3 inside a
  // word. The two-letter terms here, both inside words, find nothing. Scores add, as 40 + 30 + 20
  // = 90, and one missing term drops the entry.
  const Case cases[] = {
      {"invoice", 40},
      {"INVOICE", 40},
      {"numb", 30},
      {"voice", 20},
      {"billing", 26},
      {"rate", 18},
      {"ill", 10},
      {"sett", 6},
      {"your", 5},
      {"ere", 3},
      {"e-mail", 5},
      {"-mail", 3},
      {"bc", 0},
      {"xt", 0},
      {"missing", 0},
      {"invoice, billing", 66},
      {"invoice;numb/voice", 90},
      {"invoice missing", 0},
  };
  for (const Case& c : cases) {
    const auto results = search.search(c.query);
    EXPECT_EQ(scoresOf(results), c.score == 0 ? std::vector<int>{} : std::vector<int>{c.score}) << c.query;
  }
  EXPECT_TRUE(search.search("").empty());
  // Blanks, commas, semicolons and slashes only separate terms, so a query made of them alone has
  // no terms and finds nothing.
  EXPECT_TRUE(search.search(" , ; / ").empty());
}

TEST(SearchSuggest, RanksByScoreThenInputOrderWithinTheLimit)
{
  // Twelve entries match only through their text, at 5 each, and three through their titles, so
  // the limit must cut among equal scores.
  std::vector<SearchEntry> entries;
  for (int i = 0; i < 12; ++i)
    entries.push_back({.title = "Entry " + std::to_string(i), .text = "report"});
  entries.push_back({.title = "Report"});
  entries.push_back({.title = "Help on reports", .topic = true});
  entries.push_back({.title = "Monthly report"});
  const SearchSuggest search(std::move(entries));

  const auto results = search.search("report");
  ASSERT_EQ(results.size(), 8U);
  // 40 for the title "Report", 34 for the topic "Help on reports" (a later title word gives 30, so
  // the topic adds 4), 30 for "Monthly report", then the earliest text hits; three title hits
  // leave the default limit of 8 room for indexes 0 to 4.
  EXPECT_EQ(scoresOf(results), (std::vector<int>{40, 34, 30, 5, 5, 5, 5, 5}));
  EXPECT_EQ(results[0].index, 12U);
  EXPECT_EQ(results[1].index, 13U);
  EXPECT_EQ(results[2].index, 14U);
  EXPECT_EQ(results[3].index, 0U);
  EXPECT_EQ(results[7].index, 4U);
  EXPECT_EQ(search.search("report", {.limit = 12}).size(), 12U);
  // A limit above the number of matches returns all 15 matching entries.
  EXPECT_EQ(search.search("report", {.limit = 100}).size(), 15U);
}

TEST(SearchSuggest, FuzzyMatchingToleratesTyposInLongerTerms)
{
  const SearchSuggest search({
      {.title = "Team meeting notes", .text = "Agenda"},
      {.title = "Other", .keywords = {"Quarterly"}},
      {.title = "Third", .context = "Planning", .text = "x"},
      {.title = "Fourth", .text = "Remember the conference"},
  });
  struct Case {
    const char* query;
    std::vector<int> scores;
  };
  // Fuzzy hits score below exact ones in the same place: 14 in the title, 8 in a keyword, 4 in the
  // context, 2 in the text; "meetign agneda" adds 14 and 2 for 16.
  const Case cases[] = {
      // One swap of adjacent letters in a seven-letter term (tolerance 1).
      {"meetign", {14}},   {"emetign", {}}, // two edits are too many below eight letters
      {"mte", {}},                          // short terms are never fuzzy
      {"meet", {40 - 10}}, // an exact hit needs no fuzzy matching: starts a word of the title
      {"qaurtrly", {8}},   // eight letters allow two edits
      {"plannign", {4}},   {"confernce", {2}}, {"meetign agneda", {16}}, {"meetign zzzzzz", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scoresOf(search.search(c.query, {.fuzzy = true})), c.scores) << c.query;
  }
  // Without the fuzzy option the misspelt term finds nothing.
  EXPECT_TRUE(search.search("meetign").empty());
}

TEST(SearchSuggest, MarksMatchedTermsInTheTitle)
{
  const SearchSuggest search({
      {.title = "Notes and notebook"},
      {.title = "Société Générale"},
      {.title = "Team meeting notes"},
  });
  // Matching ignores case, but the marked pieces keep the title's own letters, and every
  // occurrence is marked, including the prefix of "notebook".
  EXPECT_EQ(search.search("note").at(0).title,
            (std::vector<MarkedText>{{"Note", true}, {"s and ", false}, {"note", true}, {"book", false}}));
  // The query is folded, yet the marks cover the accented original characters: "gen" marks the
  // three characters "Gén".
  EXPECT_EQ(search.search("societe gen").at(0).title,
            (std::vector<MarkedText>{{"Société", true}, {" ", false}, {"Gén", true}, {"érale", false}}));
  // A fuzzy match marks the shortest prefix of the word within the tolerance.
  EXPECT_EQ(search.search("meetign", {.fuzzy = true}).at(0).title,
            (std::vector<MarkedText>{{"Team ", false}, {"meetin", true}, {"g notes", false}}));
}

TEST(SearchSuggest, SnippetsShowTheTextAroundTheFirstHit)
{
  std::string words;
  // Builds "w00 w01 … w59": 60 three-character tokens, token i starting at offset 4·i, 239
  // characters in all.
  for (int i = 0; i < 60; ++i)
    words += (i == 0 ? "w" : " w") + std::string(i < 10 ? "0" : "") + std::to_string(i);
  // For "w05" the first 120 characters end at offset 119, the blank after "w29", so the snippet is
  // offsets 0 to 118 plus the ellipsis. For "w50" at offset 200, 200 − 30 = 170 falls inside
  // "w42", which starts at 168, and the 71 characters from there fit, so no closing ellipsis
  // follows.
  const SearchSuggest search(
      {{.title = "Words", .text = words}, {.title = "Short", .text = "Just a few words"}});
  // Early hits show the start, cut back to the last blank.
  EXPECT_EQ(search.search("w05").at(0).snippet, words.substr(0, 119) + " …");
  // A late hit starts at a word about thirty characters before it.
  EXPECT_EQ(search.search("w50").at(0).snippet, "… " + words.substr(168));
  // A text shorter than the snippet length is shown whole, without ellipses, though only the title
  // matched.
  EXPECT_EQ(search.search("short").at(0).snippet, "Just a few words");
  // A long word without blanks is cut where the 120 characters end.
  const SearchSuggest longWord({{.title = "Long", .text = std::string(200, 'a')}});
  // The hit is in the title, so the snippet starts at the start of the text.
  EXPECT_EQ(longWord.search("long").at(0).snippet, std::string(120, 'a') + " …");
}

TEST(SearchSuggest, NamesTheKeywordThatMatched)
{
  const SearchSuggest search(
      {{.title = "Invoice numbers", .keywords = {"Billing", "Numbering"}, .text = "Next number"}});
  // A hit found only in the title names no keyword.
  EXPECT_EQ(search.search("invoice").at(0).keyword, std::nullopt);
  EXPECT_EQ(search.search("invoice bill").at(0).keyword, "Billing");
  const I18n english(Language::en);
  const Json json = toJson(search.search("billing").at(0), english);
  // The JSON form puts the keyword into a translated phrase, keeps the numeric score and gives the
  // title as pieces with a hit flag; the title piece is not a hit, as only the keyword matched.
  EXPECT_EQ(json.at("keyword"), "Keyword: Billing");
  EXPECT_EQ(json.at("score"), 26);
  EXPECT_EQ(json.at("title").at(0), (Json{{"text", "Invoice numbers"}, {"hit", false}}));
}

TEST(SearchSuggest, EntriesCanBeReplacedAndAdded)
{
  SearchSuggest search(
      {{.title = "First", .text = "alpha words"}, {.title = "Second", .text = "beta words"}});
  // set replaces the entry at an existing index; index 2 equals the current count, so it appends,
  // as the final size of 3 shows.
  search.set(0, {.title = "First", .text = "gamma words"});
  search.set(2, {.title = "Third", .text = "alpha again"});
  const auto indexes = [&](std::string_view query) {
    std::vector<std::size_t> found;
    for (const SearchResult& result : search.search(query, {.fuzzy = true}))
      found.push_back(result.index);
    return found;
  };
  // Entry 0's text was replaced, so "alpha" now finds only the appended entry.
  EXPECT_EQ(indexes("alpha"), std::vector<std::size_t>{2});
  EXPECT_EQ(indexes("gamma"), std::vector<std::size_t>{0});
  // Equal scores keep input order.
  EXPECT_EQ(indexes("words"), (std::vector<std::size_t>{0, 1}));
  // "agian" reaches "again" only through the fuzzy option the helper passes.
  EXPECT_EQ(indexes("agian"), std::vector<std::size_t>{2});
  EXPECT_EQ(search.entries().size(), 3U);
}

} // namespace
} // namespace tallyhour
