#pragma once

#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// Text as the search compares it: every character decomposed, combining marks dropped, lower-cased,
// so "Société" and "societe" meet. A character folds to at most one character.
std::string foldForSearch(std::string_view text);

struct SearchEntry {
  std::string title;
  std::vector<std::string> keywords;
  std::string context;
  std::string text;
  // A help topic, ranked a little above other entries of the same score.
  bool topic = false;
};

struct SearchOptions {
  // Terms found nowhere are also looked for with a few typing errors.
  bool fuzzy = false;
  std::size_t limit = 8;
};

struct MarkedText {
  std::string text;
  bool hit = false;

  bool operator==(const MarkedText&) const = default;
};

struct SearchResult {
  std::size_t index = 0; // of the entry, in the order given
  int score = 0;
  // The title in pieces, the matched terms marked.
  std::vector<MarkedText> title;
  std::string context;
  std::string snippet;
  // The keyword that matched a term the title and text do not hold.
  std::optional<std::string> keyword;
};

Json toJson(const SearchResult& result, const I18n& i18n);

// Ranks a fixed list of entries against typed queries. The entries are folded and split into words
// once, here, so a keystroke costs only the matching; with fuzzy matching, each distinct word of all
// entries is compared with a term once per search, not once per entry.
class SearchSuggest {
public:
  explicit SearchSuggest(std::vector<SearchEntry> entries);
  ~SearchSuggest();
  SearchSuggest(SearchSuggest&&) noexcept;
  SearchSuggest& operator=(SearchSuggest&&) noexcept;

  const std::vector<SearchEntry>& entries() const { return entries_; }

  // Replaces the entry at `index`, or adds one when `index` is the number of entries: one edited
  // note costs its own folding, not all notes'.
  void set(std::size_t index, SearchEntry entry);

  // Best first (then in the order of the entries), at most `options.limit`; nothing for a query
  // without terms.
  std::vector<SearchResult> search(std::string_view query, SearchOptions options = {}) const;

private:
  struct Prepared;
  struct Vocabulary;
  struct Term;
  struct TermMatch;

  TermMatch matchTerm(std::size_t index, Term& term, bool fuzzy) const;
  SearchResult describe(std::size_t index, int score, const std::vector<Term>& terms,
                        const std::vector<TermMatch>& matches) const;

  std::vector<SearchEntry> entries_;
  std::vector<Prepared> prepared_;
  std::unique_ptr<Vocabulary> vocabulary_;
};

} // namespace tallyhour
