/*
 * Tests fitEntry, which makes room for a target entry by shortening, splitting or removing the
 * entries that overlap its time range, while leaving invoiced ones as they are. Each test builds a
 * workspace with one project p1 and one activity from the entry and workspaceWith helpers, then
 * loads it through the fixture. Results are checked three ways: in the returned updated, created,
 * removed and locked lists, in the stored entries, and in the notice that fitNotice builds from
 * the result.
 */
#include "core/entries/entry_notices.hpp"
#include "core/store/store.hpp"

#include "store_fixture.hpp"
#include "time_units.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

using testing::hour;
using testing::minute;
constexpr Time monday = 1'768'176'000'000; // 2026-01-12T00:00:00Z, 01:00 in Berlin

// Builds an entry of p1 whose start and duration are offsets in milliseconds from monday.
Json entry(const std::string& id, Time start, Time duration)
{
  return Json{{"id", id}, {"projectId", "p1"}, {"startTime", monday + start}, {"durationMs", duration}};
}

// Serialises the workspace to text because the fixture's load takes a string.
std::string workspaceWith(const Json& entries)
{
  return Json{{"activityScope", "project"},
              {"projects", Json::array({Json{{"id", "p1"}, {"name", "Web"}}})},
              {"activities", Json::array({Json{{"id", "a1"}, {"projectId", "p1"}, {"name", "Design"}}})},
              {"entries", entries}}
      .dump();
}

using FitEntry = testing::StoreFixture;

// big runs 09:00–12:00 around target's 10:00–11:00. big is cut to 09:00–10:00 as an update, and a
// new entry copies its activity, note and billability for 11:00–12:00. The invoiced entry
// overlapping 10:30–11:30 is listed as locked and left unchanged.
TEST_F(FitEntry, AnEntryInsideAnotherSplitsItAndInvoicedEntriesStay)
{
  Json big = entry("big", 9 * hour, 3 * hour);
  big["activityId"] = "a1";
  big["note"] = "Workshop";
  big["billable"] = false;
  Json invoiced = entry("invoiced", 10 * hour + 30 * minute, hour);
  invoiced["invoiced"] = true;
  invoiced["invoiceId"] = "i1";
  load(workspaceWith(Json::array({big, entry("target", 10 * hour, hour), invoiced})));
  std::vector<std::string> hooks;
  store->setHookListener([&](std::string_view name, const Json&) { hooks.emplace_back(name); });
  clock.set(monday + 20 * hour);

  const auto fitted = store->fitEntry("target", std::nullopt);
  ASSERT_TRUE(fitted.has_value()) << fitted.error().message;

  ASSERT_EQ(fitted->updated.size(), 1U);
  const TimeEntry& head = fitted->updated[0];
  EXPECT_EQ(head.id, "big");
  EXPECT_EQ(head.startTime, monday + 9 * hour);
  EXPECT_EQ(head.durationMs, hour);
  EXPECT_EQ(head.updatedAt, monday + 20 * hour);
  ASSERT_EQ(fitted->created.size(), 1U);
  const TimeEntry& tail = fitted->created[0].entry;
  EXPECT_EQ(fitted->created[0].sourceId, "big");
  EXPECT_EQ(tail.startTime, monday + 11 * hour);
  EXPECT_EQ(tail.durationMs, hour);
  EXPECT_EQ(tail.activityId, "a1");
  EXPECT_EQ(tail.note, "Workshop");
  EXPECT_FALSE(tail.billable);
  EXPECT_EQ(tail.createdAt, monday + 20 * hour);
  EXPECT_FALSE(tail.invoiced);
  EXPECT_TRUE(fitted->removed.empty());
  EXPECT_EQ(fitted->locked, std::vector<std::string>{"invoiced"});

  EXPECT_EQ(*store->findEntry("big"), head);
  EXPECT_EQ(*store->findEntry(tail.id), tail);
  EXPECT_EQ(store->findEntry("invoiced")->startTime, monday + 10 * hour + 30 * minute);
  EXPECT_EQ(store->findEntry("invoiced")->durationMs, hour);
  // Project total: big's head 1h, the new tail 1h, target 1h and the untouched invoiced 1h make
  // 4h.
  EXPECT_EQ(store->getProjectTotal("p1"), 4 * hour);
  // The update of big is reported before the creation of its tail.
  EXPECT_EQ(hooks, (std::vector<std::string>{"entry:updated", "entry:created"}));

  const Notice notice = fitNotice(i18n, *fitted);
  EXPECT_EQ(notice.text, "Fitted in: 1 split, 1 invoiced and unchanged.");
  EXPECT_TRUE(notice.informational);
}

TEST_F(FitEntry, OverlapsAreShortenedFromTheRightSideOrRemoved)
{
  // The target runs 10:00–11:00 (in UTC terms of the fixture's day).
  load(workspaceWith(Json::array({
      entry("target", 10 * hour, hour),
      entry("before", 9 * hour, 90 * minute),                // ends inside: cut at 10:00
      entry("after", 10 * hour + 30 * minute, hour),         // starts inside: begins at 11:00
      entry("sameStart", 10 * hour, 2 * hour),               // starts with it: begins at 11:00
      entry("inside", 10 * hour + 15 * minute, 30 * minute), // removed
      entry("exact", 10 * hour, hour),                       // covers the same time: removed
      entry("empty", 10 * hour + 30 * minute, 0),            // no duration: no overlap
      entry("touching", 11 * hour, hour),                    // touches only
      entry("earlier", 8 * hour, hour),
  })));
  clock.set(monday + 20 * hour);
  const auto fitted = store->fitEntry("target", std::nullopt);
  ASSERT_TRUE(fitted.has_value());

  struct Expected {
    const char* id;
    Time start;
    Time duration;
  };
  const Expected kept[] = {
      {"target", 10 * hour, hour},           {"before", 9 * hour, hour},
      {"after", 11 * hour, 30 * minute},     {"sameStart", 11 * hour, hour},
      {"empty", 10 * hour + 30 * minute, 0}, {"touching", 11 * hour, hour},
      {"earlier", 8 * hour, hour},
  };
  for (const auto& e : kept) {
    const TimeEntry* found = store->findEntry(e.id);
    ASSERT_NE(found, nullptr) << e.id;
    EXPECT_EQ(found->startTime, monday + e.start) << e.id;
    EXPECT_EQ(found->durationMs, e.duration) << e.id;
  }
  // An entry lying wholly within the target's range, or covering exactly the same range, is
  // deleted instead of shortened.
  EXPECT_EQ(store->findEntry("inside"), nullptr);
  EXPECT_EQ(store->findEntry("exact"), nullptr);
  EXPECT_EQ(store->state().entries.size(), std::size(kept));
  // before, after and sameStart are shortened, while empty, touching and earlier never overlapped.
  EXPECT_EQ(fitted->updated.size(), 3U);
  EXPECT_EQ(fitted->removed.size(), 2U);
  EXPECT_TRUE(fitted->created.empty());

  const Notice notice = fitNotice(i18n, *fitted);
  EXPECT_EQ(notice.text, "Fitted in: 3 shortened, 2 removed.");
  EXPECT_FALSE(notice.informational);
}

// Passing a candidate list limits fitting to those ids. The target's own id and an unknown id in
// the list are ignored, and a, which overlaps but is not listed, keeps its two hours.
TEST_F(FitEntry, OnlyListedCandidatesAreTouchedAndNothingToDoSaysSo)
{
  load(workspaceWith(Json::array({entry("target", 10 * hour, hour), entry("a", 9 * hour, 2 * hour),
                                  entry("b", 10 * hour + 30 * minute, hour)})));
  const auto fitted = store->fitEntry("target", std::vector<std::string>{"b", "target", "missing"});
  ASSERT_TRUE(fitted.has_value());
  ASSERT_EQ(fitted->updated.size(), 1U);
  EXPECT_EQ(fitted->updated[0].id, "b");
  EXPECT_EQ(store->findEntry("a")->durationMs, 2 * hour);

  const auto published = changes.size();
  // b already starts at 11:00 after the first fit, so nothing overlaps. No change is published and
  // the notice says there was nothing to do.
  const auto again = store->fitEntry("target", std::vector<std::string>{"b"});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(changes.size(), published);
  const Notice notice = fitNotice(i18n, *again);
  EXPECT_EQ(notice.text, "Nothing to fit in.");
  EXPECT_FALSE(notice.informational);
}

} // namespace
} // namespace tallyhour
