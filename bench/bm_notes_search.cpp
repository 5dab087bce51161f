#include "core/search/search_suggest.hpp"
#include "plugins/notes/note_text.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace tallyhour::bench {
namespace {

// A vocabulary of made-up words, as many distinct words as a few years of notes hold.
std::vector<std::string> makeWords(std::mt19937& random)
{
  static constexpr const char* syllables[] = {"ka",  "ro",  "mi",  "sel", "tan", "ber", "lo",
                                              "vin", "que", "da",  "ne",  "sto", "ri",  "pla",
                                              "mon", "tu",  "gra", "fe",  "xi",  "ol"};
  std::vector<std::string> words;
  for (int i = 0; i < 6000; ++i) {
    std::string word;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int s = 0; s < count; ++s)
      word += syllables[random() % std::size(syllables)];
    words.push_back(std::move(word));
  }
  return words;
}

// 2,000 notes of about 2 KB in ten projects, as the notes panel hands them to its search box:
// display title, project name, body.
std::vector<SearchEntry> makeNotes()
{
  std::mt19937 random(7);
  const std::vector<std::string> words = makeWords(random);
  const I18n i18n(Language::en);
  std::vector<SearchEntry> entries;
  for (int note = 0; note < 2000; ++note) {
    std::string body = "# ";
    for (int w = 0; w < 4; ++w)
      body += words[random() % words.size()] + " ";
    body += "\n\n";
    while (body.size() < 2048) {
      body += random() % 12 == 0 ? "\n- [ ] " : " ";
      body += words[random() % words.size()];
    }
    entries.push_back({.title = notes::displayTitle("", body, i18n),
                       .context = "Project " + std::to_string(note % 10),
                       .text = std::move(body)});
  }
  return entries;
}

// One keystroke in the notes' search box: fuzzy, up to twelve results. Bar: 5 ms.
// 0: a word with a typo, found only fuzzily, so every note's words are compared;
// 1: a common prefix found exactly in most notes; 2: two terms, one of them with a typo.
void BM_NotesSearch(benchmark::State& state)
{
  static const SearchSuggest search(makeNotes());
  static constexpr const char* queries[] = {"plasteltan", "ro", "kamon plasteltan"};
  const char* query = queries[state.range(0)];
  for (auto _ : state) {
    auto results = search.search(query, {.fuzzy = true, .limit = 12});
    benchmark::DoNotOptimize(results);
  }
  state.SetLabel(query);
}
BENCHMARK(BM_NotesSearch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One edited note taken into the prepared search box. Bar: 1 ms.
void BM_NotesSearchEdit(benchmark::State& state)
{
  std::vector<SearchEntry> entries = makeNotes();
  SearchSuggest search(entries);
  std::size_t index = 0;
  for (auto _ : state) {
    SearchEntry edited = entries[index];
    edited.text += " edited";
    search.set(index, std::move(edited));
    index = (index + 1) % entries.size();
  }
}
BENCHMARK(BM_NotesSearchEdit)->Unit(benchmark::kMicrosecond);

// Preparing the search box for all notes at once (folding, splitting into words).
void BM_NotesSearchPrepare(benchmark::State& state)
{
  const std::vector<SearchEntry> entries = makeNotes();
  for (auto _ : state) {
    SearchSuggest search(entries);
    benchmark::DoNotOptimize(search);
  }
}
BENCHMARK(BM_NotesSearchPrepare)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
