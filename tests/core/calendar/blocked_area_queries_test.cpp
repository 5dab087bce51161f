#include "calendar_test_support.hpp"

#include "core/calendar/blocked_area_queries.hpp"

namespace tallyhour {
namespace {

using testing::area;
using testing::at;
using BlockedAreaQueries = testing::BerlinTime;

using testing::daily;

TEST_F(BlockedAreaQueries, BlockedMinutesOfADayAreJoinedAndCutAtMidnight)
{
  const BlockedAreaList list{area("late", "2026-03-02 23:00", 120),        // 23:00 – 01:00
                             area("lunch", "2026-03-03 12:00", 30, daily), // 12:00 – 12:30
                             area("after", "2026-03-03 12:30", 45),        // touches lunch
                             area("overlap", "2026-03-03 08:00", 90),      // 08:00 – 09:30
                             area("inside", "2026-03-03 08:30", 30),       // within overlap
                             area("evening", "2026-03-03 22:00", 180)};    // runs into the next day
  EXPECT_EQ(blockedMinutesOfDay(list, {2026, 3, 3}),
            (std::vector<MinuteRange>{{0, 60}, {480, 570}, {720, 795}, {1320, 1440}}));
  EXPECT_EQ(blockedMinutesOfDay(list, {2026, 3, 4}), (std::vector<MinuteRange>{{0, 60}, {720, 750}}));
  // An end within a minute blocks that minute.
  const BlockedAreaList odd{area("odd", "2026-03-05 10:00", 1)};
  BlockedAreaList longer;
  BlockedArea stretched = odd[0];
  stretched.durationMs += 30'000;
  longer.push_back(stretched);
  EXPECT_EQ(blockedMinutesOfDay(odd, {2026, 3, 5}), (std::vector<MinuteRange>{{600, 601}}));
  EXPECT_EQ(blockedMinutesOfDay(longer, {2026, 3, 5}), (std::vector<MinuteRange>{{600, 602}}));
}

TEST_F(BlockedAreaQueries, FreeMinutesAroundAMinuteReachTheNeighbouringBlocks)
{
  const BlockedAreaList list{area("lunch", "2026-03-03 12:00", 60), area("meeting", "2026-03-03 15:00", 30)};
  const LocalDate day{2026, 3, 3};
  EXPECT_EQ(freeMinutesAround(list, day, 600), (MinuteRange{0, 720}));
  EXPECT_EQ(freeMinutesAround(list, day, 780), (MinuteRange{780, 900}));
  EXPECT_EQ(freeMinutesAround(list, day, 1000), (MinuteRange{930, 1440}));
  EXPECT_EQ(freeMinutesAround(list, day, 720), std::nullopt);
  EXPECT_EQ(freeMinutesAround(list, day, 779), std::nullopt);
  EXPECT_EQ(freeMinutesAround(list, {2026, 3, 4}, 720), (MinuteRange{0, 1440}));
}

TEST_F(BlockedAreaQueries, FirstFreeStartMovesPastBlockingOccurrences)
{
  const BlockedAreaList list{area("lunch", "2026-03-02 12:00", 60, daily),
                             area("after", "2026-03-03 13:30", 30)};
  constexpr Time hour = 3'600'000;
  EXPECT_EQ(firstFreeStart(list, at("2026-03-03 10:00"), hour), at("2026-03-03 10:00"));
  EXPECT_EQ(firstFreeStart(list, at("2026-03-03 11:00"), hour), at("2026-03-03 11:00"));
  // 11:30 runs into lunch; after lunch an hour does not fit before 13:30, so it starts at 14:00.
  EXPECT_EQ(firstFreeStart(list, at("2026-03-03 11:30"), hour), at("2026-03-03 14:00"));
  // Day-long occurrences back to back never leave two hours (the night the clocks go back leaves
  // one): the search gives up.
  const BlockedAreaList full{area("full", "2026-03-02 00:00", 24 * 60, daily)};
  EXPECT_EQ(firstFreeStart(full, at("2026-03-03 10:00"), 2 * hour), std::nullopt);
  EXPECT_EQ(firstFreeStart(full, at("2026-03-03 10:00"), hour), at("2026-10-25 23:00"));
  // The same search finds a gap 400 days on, before its limit.
  BlockedArea untilLater = full[0];
  untilLater.repeat->until = "2027-04-06";
  const BlockedAreaList ending{untilLater};
  EXPECT_EQ(firstFreeStart(ending, at("2026-03-03 10:00"), 2 * hour), at("2027-04-07 00:00"));
}

TEST_F(BlockedAreaQueries, OverlappingAreasAndCoveredEntriesOverTheHorizon)
{
  const BlockedAreaList list{
      area("mondays", "2026-03-02 12:00", 60, {{"repeat", {{"freq", "weekly"}, {"weekdays", {0}}}}}),
      area("far", "2027-11-10 12:30", 60), area("morning", "2026-03-03 08:00", 60)};
  const BlockedArea candidate = area("candidate", "2026-03-02 12:30", 30, daily);
  const Time now = at("2026-03-01 00:00");
  EXPECT_EQ(areasOverlapping(list, candidate, now), (std::vector<std::string>{"mondays", "far"}));
  // The area itself is not its own neighbour.
  EXPECT_EQ(areasOverlapping(list, list[0], now), std::vector<std::string>{});

  EntryList entries{
      TimeEntry{.id = "a", .projectId = "p", .startTime = at("2026-03-05 12:40"), .durationMs = 600'000},
      TimeEntry{
          .id = "b", .projectId = "p", .startTime = at("2026-03-04 11:00"), .durationMs = 2 * 3'600'000},
      TimeEntry{.id = "c", .projectId = "p", .startTime = at("2026-03-04 13:00"), .durationMs = 600'000},
      TimeEntry{.id = "d", .projectId = "p", .startTime = at("2027-12-24 12:59"), .durationMs = 60'000}};
  const EntryIndex index(entries);
  EXPECT_EQ(entriesCoveredBy(index, candidate, now), (std::vector<std::size_t>{1, 0, 3}));
  // A series begun long ago is still checked for the two years ahead of now.
  const BlockedArea old = area("old", "2019-03-04 12:30", 30, daily);
  EXPECT_EQ(entriesCoveredBy(index, old, at("2026-03-01 00:00")), (std::vector<std::size_t>{1, 0, 3}));
}

} // namespace
} // namespace tallyhour
