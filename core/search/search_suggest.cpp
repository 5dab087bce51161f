/*
 * Suggests entries for a search query by scoring each entry's title, keywords, context and text.
 * Each field is folded once when an entry is set: lower case, accents reduced to their base
 * letter, combining marks dropped. The words of every field go into one shared vocabulary, which
 * also records which entries hold each word in their text. search splits the folded query into
 * terms, keeps only entries that every term matches, and adds up scores ranked by where each term
 * was found, with fuzzy prefix matches on vocabulary words as a fallback. The survivors are
 * matched again to mark title hits, cut a snippet and name a keyword.
 */
#include "core/search/search_suggest.hpp"

#include "core/base/text.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <functional>
#include <limits>

namespace tallyhour {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// noWord marks a TermMatch that is exact rather than tied to one vocabulary word.
constexpr std::uint32_t noWord = std::numeric_limits<std::uint32_t>::max();

// Exact scores of a term, by where it is found.
constexpr int titleStartScore = 40;
constexpr int titleWordScore = 30;
constexpr int titleContainsScore = 20;
constexpr int keywordEqualScore = 26;
constexpr int keywordWordScore = 18;
constexpr int keywordContainsScore = 10;
constexpr int contextContainsScore = 6;
constexpr int textWordScore = 5;
constexpr int textContainsScore = 3;
// Shorter terms score in the text only where they start a word.
constexpr std::size_t textContainsMinLength = 3;
// Fuzzy scores by field, in the order the fields are searched.
constexpr std::array fuzzyFieldScores = {14, 8, 4, 2};
// The topic bonus counts only for entries that every term matches, since a failing term resets the
// score to 0.
constexpr int topicBonus = 4;

// Snippet lengths count characters. A snippet has at most 120; a first hit past character 60 moves
// the start to 30 characters before it; a cut at a blank must still keep more than 60.
constexpr std::size_t snippetLength = 120;
constexpr std::size_t snippetLateHit = 60;
constexpr std::size_t snippetLead = 30;
constexpr std::size_t snippetMinKept = 60;

bool isLetterOrDigit(UChar32 c)
{
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return u_isalnum(c) != 0;
}

bool isMark(UChar32 c)
{
  // True for all three mark categories: nonspacing, spacing combining and enclosing.
  return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// The folded character, or nothing for a combining mark.
std::optional<UChar32> foldCharacter(UChar32 c)
{
  if (c < 0x80)
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  UErrorCode status = U_ZERO_ERROR;
  static const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed;
  UChar32 base = c;
  // The first non-mark part of the decomposition is the base: "é" decomposes to "e" plus a
  // combining acute and folds to "e", and "Ä" folds to "a". A character without a decomposition is
  // only lowercased. A mark, or a character whose decomposition is all marks, is dropped.
  if (decomposition && decomposition->getDecomposition(c, decomposed)) {
    base = U_SENTINEL;
    for (int32_t at = 0; at < decomposed.length(); at = decomposed.moveIndex32(at, 1)) {
      const UChar32 part = decomposed.char32At(at);
      if (!isMark(part)) {
        base = part;
        break;
      }
    }
  }
  if (base == U_SENTINEL || isMark(base))
    return std::nullopt;
  return u_tolower(base);
}

void appendUtf8(std::string& out, UChar32 c)
{
  // Only ever called with scalar values (ill-formed input became U+FFFD), which always fit.
  std::array<uint8_t, U8_MAX_LENGTH> bytes{};
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes.data(), length, c);
  out.append(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length));
}

// Folds `text`; with `origins`, also records for every folded byte (and the end) the offset in
// `text` of the character it came from.
void fold(std::string_view text, std::string& out, std::vector<std::size_t>* origins)
{
  // Folded text can be shorter than its source. "Café" (5 bytes) folds to "cafe" with origins 0,
  // 1, 2, 3 and the end 5. A dropped mark adds no origin, so a hit ending just before it also
  // covers the mark.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  out.reserve(out.size() + text.size());
  for (int32_t at = 0; at < length;) {
    const int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    // Ill-formed bytes become U+FFFD, so folded text is always well-formed UTF-8.
    const std::optional<UChar32> folded = foldCharacter(c < 0 ? 0xFFFD : c);
    if (!folded)
      continue;
    const std::size_t before = out.size();
    appendUtf8(out, *folded);
    if (origins)
      origins->insert(origins->end(), out.size() - before, static_cast<std::size_t>(start));
  }
  if (origins)
    origins->push_back(text.size());
}

std::u32string codePoints(std::string_view utf8)
{
  std::u32string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  for (int32_t at = 0; at < length;) {
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
  }
  return out;
}

bool startsAWord(std::string_view haystack, std::string_view term)
{
  // Every occurrence is tried, not just the first, so a later occurrence can still start a word.
  for (std::size_t at = haystack.find(term); at != npos; at = haystack.find(term, at + 1)) {
    if (!isLetterOrDigitBefore(haystack, at))
      return true;
  }
  return false;
}

bool contains(std::string_view haystack, std::string_view term)
{
  return haystack.find(term) != npos;
}

bool isBlank(char32_t c)
{
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The length of the shortest prefix of `word` within `tolerance` edits of `term` at the smallest
// distance, or 0. Edits are those of the restricted Damerau-Levenshtein distance (insertions,
// deletions, substitutions, and swaps of adjacent characters), counted in one table whose rows are
// the prefixes of the word; it stops as soon as no longer prefix can come within the tolerance.
class PrefixDistance {
public:
  std::size_t bestPrefix(std::u32string_view term, std::u32string_view word, std::size_t tolerance)
  {
    const std::size_t termLength = term.size();
    // Example: a 7-character term with tolerance 1 looks only at word prefixes of 6 to 8
    // characters, so a word shorter than 6 gives 0 at once.
    const std::size_t shortest =
        std::max<std::size_t>(1, termLength > tolerance ? termLength - tolerance : 1);
    const std::size_t longest = std::min(word.size(), termLength + tolerance);
    if (longest < shortest)
      return 0;
    for (auto* row : {&beforePrevious_, &previous_, &current_})
      row->assign(termLength + 1, 0);
    // Row 0 is the empty word prefix, where the first i term characters cost i deletions.
    for (std::size_t i = 0; i <= termLength; ++i)
      previous_[i] = i;
    std::size_t previousMinimum = 0;
    std::size_t bestDistance = tolerance + 1;
    std::size_t bestLength = 0;
    for (std::size_t j = 1; j <= longest; ++j) {
      current_[0] = j;
      std::size_t minimum = j;
      for (std::size_t i = 1; i <= termLength; ++i) {
        const std::size_t substitution = previous_[i - 1] + (word[j - 1] == term[i - 1] ? 0 : 1);
        std::size_t distance = std::min({previous_[i] + 1, current_[i - 1] + 1, substitution});
        // An adjacent swap costs one edit and is read from two rows back: "projket" is at distance
        // 1 from the word "projekt".
        if (i > 1 && j > 1 && word[j - 1] == term[i - 2] && word[j - 2] == term[i - 1])
          distance = std::min(distance, beforePrevious_[i - 2] + 1);
        current_[i] = distance;
        minimum = std::min(minimum, distance);
      }
      // Only a strictly smaller distance replaces the best, so among prefixes at equal distance
      // the shortest wins.
      if (j >= shortest && current_[termLength] < bestDistance) {
        bestDistance = current_[termLength];
        bestLength = j;
      }
      // A swap reaches back two rows, so no later row can come back within the tolerance only when
      // the minima of both of the last two rows exceed it.
      if (minimum > tolerance && previousMinimum > tolerance)
        break;
      previousMinimum = minimum;
      std::swap(beforePrevious_, previous_);
      std::swap(previous_, current_);
    }
    return bestDistance <= tolerance ? bestLength : 0;
  }

private:
  std::vector<std::size_t> beforePrevious_;
  std::vector<std::size_t> previous_;
  std::vector<std::size_t> current_;
};

std::size_t toleranceFor(std::size_t termLength)
{
  // Example: "zeit" (4 characters) allows one edit and "stundenplan" (11) allows two; terms under
  // 4 characters match only exactly.
  if (termLength < 4)
    return 0;
  return termLength < 8 ? 1 : 2;
}

std::vector<std::string> splitTerms(const std::string& folded)
{
  std::vector<std::string> terms;
  std::size_t start = 0;
  while (start < folded.size()) {
    // The separators are ASCII, so splitting bytes never cuts a UTF-8 sequence; runs of separators
    // give no empty terms, e.g. "a,, b" gives "a" and "b".
    const std::size_t end = std::min(folded.find_first_of(" \t\n\r,;/", start), folded.size());
    if (end > start)
      terms.push_back(folded.substr(start, end - start));
    start = end + 1;
  }
  return terms;
}

} // namespace

std::string foldForSearch(std::string_view text)
{
  // Entries and queries go through the same folding, so they compare byte for byte.
  std::string out;
  fold(text, out, nullptr);
  return out;
}

Json toJson(const SearchResult& result, const I18n& i18n)
{
  Json title = Json::array();
  for (const MarkedText& part : result.title)
    title.push_back(Json{{"text", part.text}, {"hit", part.hit}});
  // keyword is rendered through the notes.search.keyword message, or is null when no keyword
  // explains a hit.
  return Json{{"index", result.index},
              {"score", result.score},
              {"title", std::move(title)},
              {"context", result.context},
              {"snippet", result.snippet},
              {"keyword", result.keyword
                              ? Json(i18n.t("notes.search.keyword", {{"keyword", *result.keyword}}))
                              : Json(nullptr)}};
}

// Every distinct word (run of letters and digits) of all entries, folded, once.
struct SearchSuggest::Vocabulary {
  struct Hash {
    using is_transparent = void;
    // Transparent hashing together with std::equal_to<> lets ids be searched with a string_view
    // without building a string.
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  // words, characters, textEntries and lastField are parallel and indexed by word id; words are
  // only ever added, never removed.
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids;
  std::vector<std::string> words;
  std::vector<std::u32string> characters;
  // Per word, the entries whose text holds it.
  std::vector<std::vector<std::uint32_t>> textEntries;
  // Which field last listed a word, so each field lists it once.
  std::vector<std::size_t> lastField;
  std::size_t fields = 0;

  // The distinct words of a folded field, in the order they first occur.
  std::vector<std::uint32_t> wordsOf(std::string_view folded)
  {
    // Each call gets a new field number, so comparing lastField with it drops duplicates within a
    // field without clearing anything.
    ++fields;
    std::vector<std::uint32_t> found;
    const auto* bytes = reinterpret_cast<const uint8_t*>(folded.data());
    const auto length = static_cast<int32_t>(folded.size());
    int32_t wordStart = -1;
    // The loop runs one step past the end with no character, so a word that ends the text is still
    // closed.
    for (int32_t at = 0; at <= length;) {
      const int32_t start = at;
      UChar32 c = U_SENTINEL;
      if (at < length)
        U8_NEXT(bytes, at, length, c);
      else
        ++at;
      if (c >= 0 && isLetterOrDigit(c)) {
        if (wordStart < 0)
          wordStart = start;
        continue;
      }
      if (wordStart >= 0) {
        const std::uint32_t id = idOf(
            folded.substr(static_cast<std::size_t>(wordStart), static_cast<std::size_t>(start - wordStart)));
        if (lastField[id] != fields) {
          lastField[id] = fields;
          found.push_back(id);
        }
        wordStart = -1;
      }
    }
    return found;
  }

  std::uint32_t idOf(std::string_view word)
  {
    if (const auto known = ids.find(word); known != ids.end())
      return known->second;
    const auto id = static_cast<std::uint32_t>(words.size());
    ids.emplace(std::string(word), id);
    words.emplace_back(word);
    characters.push_back(codePoints(word));
    textEntries.emplace_back();
    lastField.push_back(0);
    return id;
  }
};

struct SearchSuggest::Prepared {
  std::string title;
  std::vector<std::string> keywords;
  std::string context;
  std::string text;
  // Distinct words per field, in the order fuzzy matching searches them.
  std::array<std::vector<std::uint32_t>, fuzzyFieldScores.size()> words;
};

// A term of the query, with what was learnt about the vocabulary's words during one search.
struct SearchSuggest::Term {
  std::string folded;
  std::u32string characters;
  bool lettersAndDigits = true;
  std::size_t tolerance = 0;
  // Per word: 0 unknown, 1 no fuzzy match, else 2 + the length of the matching prefix.
  std::vector<std::uint32_t> fuzzyMatch;
  // Per entry, made on first use from the words' lists of entries, so a search costs the words
  // that match rather than all words of all texts: the exact score of a letters-and-digits term in
  // the text, and whether the text holds a word within the tolerance.
  std::vector<std::uint8_t> textScores;
  std::vector<bool> fuzzyInText;
  PrefixDistance distance;

  Term(std::string text, std::size_t vocabularySize) : folded(std::move(text)), characters(codePoints(folded))
  {
    lettersAndDigits = std::all_of(characters.begin(), characters.end(),
                                   [](char32_t c) { return isLetterOrDigit(static_cast<UChar32>(c)); });
    tolerance = toleranceFor(characters.size());
    fuzzyMatch.assign(vocabularySize, 0);
  }

  // The length of the word's prefix that matches within the tolerance, or 0.
  std::size_t fuzzyPrefix(const Vocabulary& vocabulary, std::uint32_t word)
  {
    std::uint32_t& known = fuzzyMatch[word];
    // Worked out once per word and search; a prefix length of 0 is stored as 1.
    if (known == 0)
      known = 2 + static_cast<std::uint32_t>(
                      distance.bestPrefix(characters, vocabulary.characters[word], tolerance));
    return known - 2;
  }

  std::uint8_t textScore(const Vocabulary& vocabulary, std::size_t entry, std::size_t entries)
  {
    // Built on first use for all entries at once. Each vocabulary word scores 5 if it starts with
    // the term, or 3 if it merely contains a term of at least 3 characters. Every entry holding
    // the word in its text keeps its highest score.
    if (textScores.empty()) {
      textScores.assign(entries, 0);
      const bool longEnough = characters.size() >= textContainsMinLength;
      for (std::size_t word = 0; word < vocabulary.words.size(); ++word) {
        const std::string& text = vocabulary.words[word];
        const int score = text.starts_with(folded)               ? textWordScore
                          : longEnough && contains(text, folded) ? textContainsScore
                                                                 : 0;
        for (const std::uint32_t holder : vocabulary.textEntries[word])
          textScores[holder] = static_cast<std::uint8_t>(std::max<int>(textScores[holder], score));
      }
    }
    return textScores[entry];
  }

  bool fuzzyTextHit(const Vocabulary& vocabulary, std::size_t entry, std::size_t entries)
  {
    // Fuzzy matches work the same way: each text word is compared once, and all of its holders are
    // flagged.
    if (fuzzyInText.empty()) {
      fuzzyInText.assign(entries, false);
      for (std::size_t word = 0; word < vocabulary.words.size(); ++word) {
        const auto& holders = vocabulary.textEntries[word];
        if (!holders.empty() && fuzzyPrefix(vocabulary, static_cast<std::uint32_t>(word)) > 0) {
          for (const std::uint32_t holder : holders)
            fuzzyInText[holder] = true;
        }
      }
    }
    return fuzzyInText[entry];
  }
};

struct SearchSuggest::TermMatch {
  int score = 0;
  // A fuzzy match: the word and the length of its prefix that matched.
  std::uint32_t word = noWord;
  std::size_t prefixLength = 0;
};

SearchSuggest::SearchSuggest(std::vector<SearchEntry> entries) : vocabulary_(std::make_unique<Vocabulary>())
{
  entries_.reserve(entries.size());
  prepared_.reserve(entries.size());
  for (SearchEntry& entry : entries)
    set(entries_.size(), std::move(entry));
}

void SearchSuggest::set(std::size_t index, SearchEntry entry)
{
  // Entries are replaced in place or appended, so indexes never shift.
  assert(index <= entries_.size() && "an entry is replaced or added at the end");
  const auto id = static_cast<std::uint32_t>(index);
  if (index < prepared_.size()) {
    // Holders are unordered: the entry's id was pushed once for each distinct old text word, so
    // find always hits, and it is overwritten by the last id, which is then popped.
    for (const std::uint32_t word : prepared_[index].words.back()) {
      auto& holders = vocabulary_->textEntries[word];
      *std::find(holders.begin(), holders.end(), id) = holders.back();
      holders.pop_back();
    }
  }
  Prepared prepared{.title = foldForSearch(entry.title),
                    .context = foldForSearch(entry.context),
                    .text = foldForSearch(entry.text)};
  std::string allKeywords;
  for (const std::string& keyword : entry.keywords) {
    prepared.keywords.push_back(foldForSearch(keyword));
    // Keywords are joined with blanks, so words of different keywords stay apart.
    allKeywords += prepared.keywords.back() + " ";
  }
  // The order title, keywords, context, text must match fuzzyFieldScores; only text words are
  // recorded with their holders.
  prepared.words = {vocabulary_->wordsOf(prepared.title), vocabulary_->wordsOf(allKeywords),
                    vocabulary_->wordsOf(prepared.context), vocabulary_->wordsOf(prepared.text)};
  for (const std::uint32_t word : prepared.words.back())
    vocabulary_->textEntries[word].push_back(id);
  if (index == entries_.size()) {
    entries_.push_back(std::move(entry));
    prepared_.push_back(std::move(prepared));
  } else {
    entries_[index] = std::move(entry);
    prepared_[index] = std::move(prepared);
  }
}

SearchSuggest::~SearchSuggest() = default;
SearchSuggest::SearchSuggest(SearchSuggest&&) noexcept = default;
SearchSuggest& SearchSuggest::operator=(SearchSuggest&&) noexcept = default;

SearchSuggest::TermMatch SearchSuggest::matchTerm(std::size_t index, Term& term, bool fuzzy) const
{
  const Prepared& entry = prepared_[index];
  const std::string_view folded = term.folded;
  // Checks run from the best place to the worst, and the first one found decides, except that the
  // best of all keywords counts. E.g. a term that starts the title scores 40 even if it also
  // equals a keyword.
  if (entry.title.starts_with(folded))
    return {.score = titleStartScore};
  if (startsAWord(entry.title, folded))
    return {.score = titleWordScore};
  if (contains(entry.title, folded))
    return {.score = titleContainsScore};
  int keywordScore = 0;
  for (const std::string& keyword : entry.keywords) {
    if (keyword == folded)
      keywordScore = std::max(keywordScore, keywordEqualScore);
    else if (startsAWord(keyword, folded))
      keywordScore = std::max(keywordScore, keywordWordScore);
    else if (contains(keyword, folded))
      keywordScore = std::max(keywordScore, keywordContainsScore);
  }
  if (keywordScore > 0)
    return {.score = keywordScore};
  if (contains(entry.context, folded))
    return {.score = contextContainsScore};

  if (term.lettersAndDigits) {
    // Inside letters and digits a term can only lie within one word, so the words answer.
    if (const int score = term.textScore(*vocabulary_, index, prepared_.size()))
      return {.score = score};
  } else if (startsAWord(entry.text, folded)) {
    return {.score = textWordScore};
  } else if (term.characters.size() >= textContainsMinLength && contains(entry.text, folded)) {
    return {.score = textContainsScore};
  }

  // Fuzzy matching needs the option and a term of at least 4 characters, and it returns the first
  // matching word of the best field. E.g. "projket" against the title word "projekt" scores 14
  // with prefix length 7.
  if (!fuzzy || term.tolerance == 0)
    return {};
  const std::size_t textField = fuzzyFieldScores.size() - 1;
  for (std::size_t field = 0; field < fuzzyFieldScores.size(); ++field) {
    // The text field is the last one, so when no text word of this entry matches, breaking ends
    // the fuzzy search.
    if (field == textField && !term.fuzzyTextHit(*vocabulary_, index, prepared_.size()))
      break;
    for (const std::uint32_t word : entry.words[field]) {
      if (const std::size_t prefix = term.fuzzyPrefix(*vocabulary_, word))
        return {.score = fuzzyFieldScores[field], .word = word, .prefixLength = prefix};
    }
  }
  return {};
}

namespace {

// What a matched term looks like in folded text: the term, or the prefix of the word it matched.
std::string matchedText(const std::string& term, std::uint32_t word, std::size_t prefixLength,
                        const std::vector<std::u32string>& characters)
{
  // An exact match is highlighted as the term itself, and a fuzzy one as the matched prefix of the
  // word, encoded again from its code points.
  if (word == noWord)
    return term;
  std::string out;
  for (const char32_t c : characters[word].substr(0, prefixLength))
    appendUtf8(out, static_cast<UChar32>(c));
  return out;
}

std::vector<MarkedText> markTitle(std::string_view title, const std::vector<std::string>& hits)
{
  std::string folded;
  std::vector<std::size_t> origins;
  fold(title, folded, &origins);
  // Marks are kept per source byte; origins start and end on character boundaries, so runs never
  // split a UTF-8 sequence.
  std::vector<bool> marked(title.size(), false);
  for (const std::string& hit : hits) {
    if (hit.empty())
      continue;
    // Overlapping occurrences are found too, since the search resumes one byte after the last
    // start.
    for (std::size_t at = folded.find(hit); at != npos; at = folded.find(hit, at + 1))
      std::fill(marked.begin() + static_cast<std::ptrdiff_t>(origins[at]),
                marked.begin() + static_cast<std::ptrdiff_t>(origins[at + hit.size()]), true);
  }
  std::vector<MarkedText> parts;
  for (std::size_t at = 0; at < title.size(); ++at) {
    if (parts.empty() || parts.back().hit != marked[at])
      parts.push_back({.hit = marked[at]});
    parts.back().text.push_back(title[at]);
  }
  return parts;
}

std::string snippetOf(std::string_view text, const std::vector<std::string>& hits)
{
  std::string folded;
  std::vector<std::size_t> origins;
  fold(text, folded, &origins);
  std::size_t firstHit = npos;
  for (const std::string& hit : hits) {
    // The snippet is placed around the earliest first occurrence of any hit, measured in source
    // bytes.
    if (const std::size_t at = hit.empty() ? npos : folded.find(hit); at != npos)
      firstHit = std::min(firstHit, origins[at]);
  }
  // Counted in characters from here on.
  const std::u32string characters = codePoints(text);
  std::size_t hitIndex = 0;
  if (firstHit != npos)
    hitIndex = codePoints(text.substr(0, firstHit)).size();
  std::size_t start = 0;
  // Example: a first hit at character 100 starts the snippet at 70, then moves back while the
  // preceding character is a letter or digit, so no word is cut. A hit at character 50 leaves the
  // start at 0.
  if (firstHit != npos && hitIndex > snippetLateHit) {
    start = hitIndex - snippetLead;
    while (start > 0 && isLetterOrDigit(static_cast<UChar32>(characters[start - 1])))
      --start;
  }
  std::size_t end = std::min(characters.size(), start + snippetLength);
  // A cut text ends just before the last blank within the limit, provided more than 60 characters
  // are still kept; otherwise it is cut mid-word. E.g. a start of 70 ends at 190 or at the blank
  // before it.
  if (end < characters.size()) {
    std::size_t blank = end;
    while (blank > start && !isBlank(characters[blank - 1]))
      --blank;
    if (blank > start && blank - 1 - start > snippetMinKept)
      end = blank - 1;
  }
  std::string out = start > 0 ? "… " : "";
  for (std::size_t at = start; at < end; ++at)
    appendUtf8(out, static_cast<UChar32>(characters[at]));
  if (end < characters.size())
    out += " …";
  return out;
}

} // namespace

SearchResult SearchSuggest::describe(std::size_t index, int score, const std::vector<Term>& terms,
                                     const std::vector<TermMatch>& matches) const
{
  const SearchEntry& entry = entries_[index];
  const Prepared& prepared = prepared_[index];
  std::vector<std::string> hits;
  for (std::size_t term = 0; term < terms.size(); ++term)
    hits.push_back(matchedText(terms[term].folded, matches[term].word, matches[term].prefixLength,
                               vocabulary_->characters));
  SearchResult result{.index = index,
                      .score = score,
                      .title = markTitle(entry.title, hits),
                      .context = entry.context,
                      .snippet = snippetOf(entry.text, hits)};
  // Only hits seen in neither the folded title nor the folded text can call for a keyword; the
  // first keyword found for such a hit is named, and no later one replaces it.
  for (const std::string& hit : hits) {
    if (contains(prepared.title, hit) || contains(prepared.text, hit))
      continue;
    for (std::size_t keyword = 0; keyword < entry.keywords.size() && !result.keyword; ++keyword) {
      if (contains(prepared.keywords[keyword], hit))
        result.keyword = entry.keywords[keyword];
    }
  }
  return result;
}

std::vector<SearchResult> SearchSuggest::search(std::string_view query, SearchOptions options) const
{
  std::vector<Term> terms;
  for (std::string& text : splitTerms(foldForSearch(query)))
    terms.emplace_back(std::move(text), vocabulary_->words.size());
  if (terms.empty())
    return {};

  struct Candidate {
    std::size_t index;
    int score;
  };
  std::vector<Candidate> candidates;
  for (std::size_t index = 0; index < prepared_.size(); ++index) {
    // Example: a topic entry where one term starts the title and another appears in the context
    // scores 4 + 40 + 6 = 50; a single term scoring 0 drops the entry.
    int score = entries_[index].topic ? topicBonus : 0;
    for (Term& term : terms) {
      const int termScore = matchTerm(index, term, options.fuzzy).score;
      if (termScore == 0) {
        score = 0;
        break;
      }
      score += termScore;
    }
    if (score > 0)
      candidates.push_back({index, score});
  }
  // The stable sort keeps entry order among equal scores; a limit of 0 gives no results.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  candidates.resize(std::min(candidates.size(), options.limit));

  std::vector<SearchResult> results;
  for (const Candidate& candidate : candidates) {
    std::vector<TermMatch> matches;
    // The first pass kept only scores, so the survivors are matched again to get their matched
    // words, which is cheap because the term caches are already filled.
    for (Term& term : terms)
      matches.push_back(matchTerm(candidate.index, term, options.fuzzy));
    results.push_back(describe(candidate.index, candidate.score, terms, matches));
  }
  return results;
}

} // namespace tallyhour
