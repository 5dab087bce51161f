/*
 * Tests CowList, a chunked copy-on-write list, in two ways. A seeded random run mirrors every
 * operation on a std::vector oracle and checks that both agree after each step, then checks saved
 * copies for isolation. A second test feeds WorkspaceTextCache workspace states whose entries live
 * in a CowList. After each kind of list change, its text must equal a fresh serialiseWorkspace,
 * while an in-place change must render only a small part of the text.
 */
#include "core/base/cow_list.hpp"
#include "core/model/serialise.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

// Small chunks, so a few dozen records already span many chunks, splits and merges.
using SmallList = CowList<std::string, 4>;

// Compares size, toVector, indexed access and reverse iteration with the oracle. The ASSERTs
// inside the loops stop at the first mismatching index.
void expectSame(const SmallList& list, const std::vector<std::string>& oracle)
{
  ASSERT_EQ(list.size(), oracle.size());
  EXPECT_EQ(list.toVector(), oracle);
  for (std::size_t i = 0; i < oracle.size(); ++i)
    ASSERT_EQ(list[i], oracle[i]) << "index " << i;
  // Iterating backwards crosses chunk borders the other way.
  std::size_t i = oracle.size();
  for (auto it = list.end(); it != list.begin();) {
    --it;
    ASSERT_EQ(*it, oracle[--i]);
  }
}

TEST(CowList, BehavesLikeAVectorAndCopiesNeverSeeEachOthersChanges)
{
  // Twenty fixed seeds make every failure reproducible while covering different orders of
  // operations.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    SmallList list;
    std::vector<std::string> oracle;
    // Earlier copies and what they held when they were taken.
    std::vector<std::pair<SmallList, std::vector<std::string>>> snapshots;
    int counter = 0;
    for (int step = 0; step < 400; ++step) {
      const std::string value = "v" + std::to_string(++counter);
      // at(0) picks an existing index, for erase or overwrite. at(1) also allows size() itself, so
      // insert can append at the end.
      const auto at = [&](std::size_t extra) { return random() % (oracle.size() + extra); };
      // With an empty oracle, only push_back or insert run. The other cases need an element, and
      // at(0) would take a remainder by zero.
      switch (oracle.empty() ? random() % 2 : random() % 8) {
      case 0:
        list.push_back(value);
        oracle.push_back(value);
        break;
      case 1: {
        const std::size_t index = at(1);
        list.insert(index, value);
        oracle.insert(oracle.begin() + static_cast<std::ptrdiff_t>(index), value);
        break;
      }
      case 2: {
        const std::size_t index = at(0);
        list.erase(index);
        oracle.erase(oracle.begin() + static_cast<std::ptrdiff_t>(index));
        break;
      }
      case 3: {
        const std::size_t index = at(0);
        list.mutableAt(index) = value;
        oracle[index] = value;
        break;
      }
      case 4: {
        const char digit = static_cast<char>('0' + random() % 10);
        const auto pred = [&](const std::string& item) { return item.back() == digit; };
        // eraseIf must return how many items it removed; std::erase_if on the oracle gives the
        // expected count.
        EXPECT_EQ(list.eraseIf(pred), static_cast<std::size_t>(std::erase_if(oracle, pred)));
        break;
      }
      case 5: {
        const char digit = static_cast<char>('0' + random() % 10);
        const auto pred = [&](const std::string& item) { return item.back() == digit; };
        std::size_t expected = 0;
        for (auto& item : oracle) {
          if (pred(item)) {
            item += "!";
            ++expected;
          }
        }
        // updateIf must return the number of items the predicate matched, counted by hand on the
        // oracle.
        EXPECT_EQ(list.updateIf(pred, [](std::string& item) { item += "!"; }), expected);
        break;
      }
      case 6:
        list.pop_back();
        oracle.pop_back();
        break;
      case 7:
        // Saves a copy of the list with the oracle's contents at this moment. Later steps change
        // only list, so each snapshot must still equal what it held.
        snapshots.emplace_back(list, oracle);
        break;
      }
      expectSame(list, oracle);
      // Ends this seed at the first divergence so one bad step does not bury the output in
      // follow-on failures.
      if (HasFailure())
        return;
    }
    for (const auto& [copy, held] : snapshots)
      expectSame(copy, held);
    // And changing a copy leaves the list alone.
    SmallList copy = list;
    copy.push_back("added");
    copy.mutableAt(0) = "changed";
    expectSame(list, oracle);
  }
}

// A state whose entries span many chunks, each entry distinct.
WorkspaceState stateWithEntries(int count)
{
  WorkspaceState state;
  state.projects.push_back(Project{.id = "p", .name = "P"});
  for (int i = 0; i < count; ++i) {
    state.entries.push_back(TimeEntry{.id = "e" + std::to_string(i),
                                      .projectId = "p",
                                      .startTime = 1'000'000 + i,
                                      .durationMs = 60'000,
                                      .note = "note " + std::to_string(i)});
  }
  return state;
}

TEST(CowList, CachedSerialisationEqualsAFreshOneAfterEveryKindOfChange)
{
  // A thousand entries span many chunks, so one in-place change leaves most chunks untouched.
  WorkspaceState state = stateWithEntries(1000);
  WorkspaceTextCache cache;
  const std::string first = cache.serialise(state);
  ASSERT_EQ(first, serialiseWorkspace(state));
  // rendered() is compared with the text length. The first call has nothing cached, so more than
  // half of the text must be rendered.
  EXPECT_GT(cache.rendered(), first.size() / 2) << "the first text is rendered";
  // A change in place renders its one chunk again; the others come back from the cache.
  {
    // The copy shares chunks with state, so the write below must not reach the text the copy would
    // serialise.
    const WorkspaceState written = state;
    state.entries.mutableAt(5).note = "one chunk";
    const std::string text = cache.serialise(state);
    EXPECT_EQ(text, serialiseWorkspace(state));
    EXPECT_LT(cache.rendered(), text.size() / 2) << "the unchanged chunks are remembered";
  }
  const std::vector<std::function<void(WorkspaceState&)>> changes = {
      [](WorkspaceState& s) { s.entries.mutableAt(700).note = "changed in place"; },
      [](WorkspaceState& s) { s.entries.insert(300, TimeEntry{.id = "inserted", .projectId = "p"}); },
      [](WorkspaceState& s) { s.entries.erase(10); },
      [](WorkspaceState& s) { s.entries.eraseIf([](const TimeEntry& e) { return e.id.ends_with('7'); }); },
      [](WorkspaceState& s) { s.entries.pop_back(); },
      [](WorkspaceState& s) { s.entries.push_back(TimeEntry{.id = "appended", .projectId = "p"}); },
      [](WorkspaceState& s) { s.entries.clear(); },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // The writer holds the previous snapshot while the owner changes its own copy.
    const WorkspaceState written = state;
    changes[i](state);
    EXPECT_EQ(cache.serialise(state), serialiseWorkspace(state)) << "change " << i;
    // Serialising the older snapshot after the newer one checks that the cache returns the right
    // text for both shared and no longer shared chunks.
    EXPECT_EQ(cache.serialise(written), serialiseWorkspace(written)) << "the earlier snapshot, change " << i;
  }
}

} // namespace
} // namespace tallyhour
