/*
 * Checks the timeline DayDesk lays out for one date: entries, gaps, breaks, ignored ranges, and
 * leading and trailing edges. It also covers clipping at midnight, the running timer shown as a
 * locked entry, and clock-change days. describe renders each case to short text lines. Further
 * tests cover gap lengths in real time, gap neighbours and the gap count, and the timeline
 * fingerprint.
 */
#include "day_fixture.hpp"

#include "plugins/day-reconstruct/day_timeline.hpp"

namespace tallyhour::day_reconstruct {
namespace {

using namespace testing;
using tallyhour::testing::minute;

// "type HH:MM-HH:MM" per item, with "*" for an empty-day edge and "!" for a locked entry.
std::vector<std::string> describe(const DayContext& day, const std::vector<TimelineItem>& items)
{
  // An instant at or past dayEnd prints as 24:00, since the local clock would read 00:00 of the
  // next day.
  const auto clock = [&](Time instant) {
    if (instant >= day.dayEnd)
      return std::string("24:00");
    // Minutes since local midnight, so 13:30 gives 810; on a clock-change day this is wall-clock
    // time, not elapsed time.
    const auto local = localClockOf(instant);
    return clockText(local.hour * 60 + local.minute);
  };
  std::vector<std::string> lines;
  for (const auto& item : items) {
    std::string line = std::string(itemTypeName(item.type)) + " " + clock(item.start) + "-" + clock(item.end);
    if (item.emptyDay)
      line += "*";
    // item.entry is an index into day.entries.
    if (item.entry && day.entries[*item.entry].locked)
      line += "!";
    lines.push_back(std::move(line));
  }
  return lines;
}

struct TimelineCase {
  std::string name;
  LocalDate date;
  std::vector<EntrySpec> entries;
  Json settings;
  std::optional<Time> timerStart; // a running timer, with now one hour later
  std::vector<std::string> expected;
};

class DayTimeline : public DayFixture, public ::testing::WithParamInterface<int> {};

// Without a profile the edges are empty and sit at the first entry's start and the last entry's
// end; with active working hours they stretch to 08:00 and 17:00. A three-minute pause makes no
// gap item, and an empty day marks its edges with a star.
TEST_F(DayTimeline, LaysOutEntriesGapsEdgesAndProtectedTime)
{
  const LocalDate sunday = addDays(monday, -1);
  const std::vector<TimelineCase> cases = {
      {"three minutes apart is no gap",
       monday,
       {{"e1", "p1", "", at(monday, 9), 60}, {"e2", "p1", "", at(monday, 10, 3), 57}},
       Json(),
       std::nullopt,
       {"leading-edge 09:00-09:00", "entry 09:00-10:00", "entry 10:03-11:00", "trailing-edge 11:00-11:00"}},
      {"a profile break ends the gap",
       monday,
       {{"e1", "p1", "", at(monday, 9), 60}, {"e2", "p1", "", at(monday, 13), 60}},
       mondayProfile(false, Json::array({range("12:30", "13:00", "Lunch")})),
       std::nullopt,
       {"leading-edge 09:00-09:00", "entry 09:00-10:00", "gap 10:00-12:30", "break 12:30-13:00",
        "entry 13:00-14:00", "trailing-edge 14:00-14:00"}},
      {"working hours make edges, not gaps",
       monday,
       {{"e1", "p1", "", at(monday, 10), 120}},
       mondayProfile(true),
       std::nullopt,
       {"leading-edge 08:00-10:00", "entry 10:00-12:00", "trailing-edge 12:00-17:00"}},
      {"an inactive day without entries",
       monday,
       {},
       mondayProfile(false),
       std::nullopt,
       {"leading-edge 08:00-08:00*"}},
      {"an active empty day split by its break",
       monday,
       {},
       mondayProfile(true, Json::array({range("12:00", "13:00")})),
       std::nullopt,
       {"leading-edge 08:00-12:00*", "break 12:00-13:00", "trailing-edge 13:00-17:00*"}},
      {"entries over both midnights are clipped",
       monday,
       {{"e1", "p1", "", at(sunday, 23), 120}, {"e2", "p1", "", at(monday, 23, 30), 60}},
       Json(),
       std::nullopt,
       {"leading-edge 00:00-00:00", "entry 00:00-01:00", "gap 01:00-23:30", "entry 23:30-24:00",
        "trailing-edge 24:00-24:00"}},
      {"the running timer is a locked entry",
       monday,
       {{"e1", "p1", "", at(monday, 9), 60}},
       Json(),
       at(monday, 14),
       {"leading-edge 09:00-09:00", "entry 09:00-10:00", "gap 10:00-14:00", "entry 14:00-15:00!",
        "trailing-edge 15:00-15:00"}},
      {"a break under an entry shows only its free part",
       monday,
       {{"e1", "p1", "", at(monday, 9), 210}, {"e2", "p1", "", at(monday, 14), 60}},
       mondayProfile(false, Json::array({range("12:00", "13:00")})),
       std::nullopt,
       {"leading-edge 09:00-09:00", "entry 09:00-12:30", "break 12:30-13:00", "gap 13:00-14:00",
        "entry 14:00-15:00", "trailing-edge 15:00-15:00"}},
      {"ignored ranges are merged and cut the gap",
       monday,
       {{"e1", "p1", "", at(monday, 9), 60}, {"e2", "p1", "", at(monday, 14), 60}},
       {{"dayOverrides",
         {{"2026-03-02",
           {{"ignoredRanges", Json::array({range("10:30", "12:00", "b"), range("10:00", "11:00", "a"),
                                           range("13:00", "13:30")})}}}}}},
       std::nullopt,
       {"leading-edge 09:00-09:00", "entry 09:00-10:00", "ignored 10:00-12:00", "gap 12:00-13:00",
        "ignored 13:00-13:30", "gap 13:30-14:00", "entry 14:00-15:00", "trailing-edge 15:00-15:00"}},
      {"the spring-forward night has no 02:00 hour",
       springForward,
       {{"e1", "p1", "", at(springForward, 1), 30}, {"e2", "p1", "", at(springForward, 4), 60}},
       Json(),
       std::nullopt,
       {"leading-edge 01:00-01:00", "entry 01:00-01:30", "gap 01:30-04:00", "entry 04:00-05:00",
        "trailing-edge 05:00-05:00"}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Json extra = Json::object();
    // The timer starts at the case's time and the clock is set one hour later, so the running
    // entry spans, for example, 14:00–15:00.
    if (testCase.timerStart) {
      extra["activeTimer"] = {{"projectId", "p2"}, {"startedAt", *testCase.timerStart}};
      clock.set(*testCase.timerStart + 60 * minute);
    }
    // extra adds the activeTimer key to the workspace beside the entries.
    loadDay(testCase.entries, testCase.settings, extra);
    auto made = desk(testCase.date);
    EXPECT_EQ(describe(made.day(), made.timeline()), testCase.expected);
  }
}

// The hour from 02:00 to 03:00 is skipped, so 01:30 to 04:00 is 30 minutes before the jump plus 60
// after it, and the whole day is 23 hours long.
TEST_F(DayTimeline, GapLengthsAreInstantsApartOnClockChangeDays)
{
  loadDay({{"e1", "p1", "", at(springForward, 1), 30}, {"e2", "p1", "", at(springForward, 4), 60}});
  auto made = desk(springForward);
  const auto* gap = made.gapAt(at(springForward, 1, 30), at(springForward, 4));
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->end - gap->start, 90 * minute); // not the 150 wall-clock minutes
  EXPECT_EQ(made.day().dayEnd - made.day().dayStart, 23 * 60 * minute);
}

// Entries at 08:00, 10:00 and 12:00, an hour each, leave the gaps 09:00–10:00 and 11:00–12:00;
// each gap names the entries before and after it by index into day.entries.
TEST_F(DayTimeline, GapNeighboursAndHeaderCount)
{
  loadDay({{"e1", "p1", "", at(monday, 8), 60},
           {"e2", "p2", "", at(monday, 10), 60},
           {"e3", "p3", "", at(monday, 12), 60}});
  auto made = desk(monday);
  std::vector<std::pair<std::string, std::string>> neighbours;
  for (const auto& item : made.timeline())
    if (item.type == ItemType::gap)
      neighbours.emplace_back(made.day().entries[*item.previous].id, made.day().entries[*item.next].id);
  EXPECT_EQ(neighbours, (std::vector<std::pair<std::string, std::string>>{{"e1", "e2"}, {"e2", "e3"}}));
  EXPECT_EQ(gapCount(made.timeline()), 2U);
}

// The running timer's entry grows with the clock, yet twenty more minutes give the same
// fingerprint; halving e1's duration changes it.
TEST_F(DayTimeline, FingerprintFollowsEntriesAndLabelsButNotTheTimerTicking)
{
  loadDay({{"e1", "p1", "", at(monday, 9), 60}}, Json(),
          {{"activeTimer", {{"projectId", "p2"}, {"startedAt", at(monday, 14)}}}});
  clock.set(at(monday, 15));
  auto first = desk(monday);
  const auto before = timelineFingerprint(first.day(), first.timeline());
  clock.set(at(monday, 15, 20));
  auto later = desk(monday);
  EXPECT_EQ(timelineFingerprint(later.day(), later.timeline()), before);
  ASSERT_TRUE(store->updateEntry("e1", {{"durationMs", 30 * minute}}));
  auto changed = desk(monday);
  EXPECT_NE(timelineFingerprint(changed.day(), changed.timeline()), before);
}

} // namespace
} // namespace tallyhour::day_reconstruct
