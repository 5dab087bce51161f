/*
 * Checks decideDrag on one day with a lunch break from 12:00 to 13:00 and entries at 09:00–10:00
 * and 15:00–15:30, for drawing, moving and resizing. Each case builds a DragRequest through
 * Day::drag, whose anchor always lies on 2026-03-03. The outcome is read back as one line of local
 * text, so snapping to quarter hours, clamping to the day and any refusal all show in one string.
 * The Berlin zone fixture keeps the local times of every instant fixed.
 */
#include "calendar_test_support.hpp"

#include "core/calendar/calendar_drag.hpp"
#include "time_units.hpp"

namespace tallyhour {
namespace {

using testing::area;
using testing::at;
using testing::clockText;
using CalendarDrag = testing::BerlinTime;

using testing::minute;

// A day of the calendar with a lunch break and two entries.
struct Day {
  Day()
  {
    areas.push_back(area("lunch", "2026-03-03 12:00", 60));
    // Each entry's id is built from its start text, so the two ids differ.
    for (const auto& [start, minutes] :
         {std::pair{"2026-03-03 09:00", 60}, std::pair{"2026-03-03 15:00", 30}}) {
      TimeEntry entry;
      entry.id = std::string("at ") + start;
      entry.projectId = "p";
      entry.startTime = at(start);
      entry.durationMs = minutes * minute;
      entries.push_back(entry);
    }
    // The index is built only after both entries are in the list, so it sees both of them.
    index = EntryIndex(entries);
  }

  // Positions are minutes since the local midnight of their date. fromMinute always lies on
  // 2026-03-03 and toMinute on toDate, so going from 560 on the 3rd to 500 on the 4th moves an
  // item one day on and 60 minutes back. The default distance of 20 pixels is well past the
  // four-pixel threshold tested at the end.
  DragOutcome drag(DragAction action, DraggedKind kind, const std::string& itemStart, int itemMinutes,
                   double fromMinute, double toMinute, LocalDate toDate = {2026, 3, 3},
                   double distance = 20) const
  {
    DragRequest request;
    request.action = action;
    request.kind = kind;
    request.itemStart = at(itemStart);
    // With itemMinutes 0, as the create cases pass, the item has no length and only the pointer
    // positions shape the result.
    request.itemEnd = request.itemStart + itemMinutes * minute;
    request.anchor = {{2026, 3, 3}, fromMinute};
    request.current = {toDate, toMinute};
    request.distancePx = distance;
    return decideDrag(request, areas, entries, index);
  }

  BlockedAreaList areas;
  EntryList entries;
  EntryIndex index;
};

// "2026-03-03 10:00-10:15" and the refusal, if any.
std::string describe(const DragOutcome& outcome)
{
  // The date is taken from the start alone, so an end at the following midnight prints as 00:00
  // after the same date.
  std::string text =
      dateText(localDateOf(outcome.start)) + " " + clockText(outcome.start) + "-" + clockText(outcome.end);
  // A refused outcome still carries the times it would have used, so each refusal is checked
  // together with its proposed place.
  if (outcome.refusal)
    text += " refused: " + *outcome.refusal;
  return text;
}

TEST_F(CalendarDrag, DrawingSnapsToQuarterHoursAndLastsAtLeastOne)
{
  const Day day;
  struct Case {
    double from;
    double to;
    const char* expected;
  };
  // Both pointer minutes snap to quarter hours: 890 and 800 become 14:45 and 13:15, which gives
  // 13:15–14:45. When both fall in the same quarter, the range grows by fifteen minutes in the
  // drawn direction. From 3 down to 1 it grows forwards instead, since backwards would cross
  // midnight.
  const std::vector<Case> cases{
      {10 * 60 + 7, 10 * 60 + 9, "2026-03-03 10:00-10:15"},
      {10 * 60 + 2, 10 * 60 + 5, "2026-03-03 10:00-10:15"},   // extended forwards
      {10 * 60 + 5, 10 * 60 + 2, "2026-03-03 09:45-10:00"},   // extended backwards
      {14 * 60 + 50, 13 * 60 + 20, "2026-03-03 13:15-14:45"}, // drawn upwards
      {1439, 1440, "2026-03-03 23:45-00:00"},                 // backwards at the end of the day
      {3, 1, "2026-03-03 00:00-00:15"},
  };
  for (const Case& test : cases) {
    // The distance passed is 0, yet a create is still expected to have started, unlike the move
    // below four pixels.
    const DragOutcome outcome = day.drag(DragAction::create, DraggedKind::entry, "2026-03-03 00:00", 0,
                                         test.from, test.to, {2026, 3, 3}, 0);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(describe(outcome), test.expected) << test.from << " " << test.to;
  }
}

TEST_F(CalendarDrag, MovingKeepsTheDurationWithinTheDayAndOffBlockedAreas)
{
  const Day day;
  struct Case {
    const char* name;
    DraggedKind kind;
    const char* itemStart;
    int minutes;
    double from;
    double to;
    LocalDate toDate;
    const char* expected;
    bool changed;
  };
  // A move shifts the start by to − from minutes and snaps it to the nearest quarter. Plus 8 takes
  // 09:00 to 09:08 and then 09:15; plus 5 gives 09:05, which snaps back to 09:00 and so reports no
  // change. The 7-minute entry is widened to 15, a drop past midnight is pulled back to end at
  // 00:00, and a segment of an entry that crosses midnight keeps its place and is refused.
  const std::vector<Case> cases{
      {"snapped",
       DraggedKind::entry,
       "2026-03-03 09:00",
       60,
       540,
       548,
       {2026, 3, 3},
       "2026-03-03 09:15-10:15",
       true},
      {"to the next day",
       DraggedKind::entry,
       "2026-03-03 09:00",
       60,
       560,
       500,
       {2026, 3, 4},
       "2026-03-04 08:00-09:00",
       true},
      {"not past midnight",
       DraggedKind::entry,
       "2026-03-03 15:00",
       30,
       900,
       1500,
       {2026, 3, 3},
       "2026-03-03 23:30-00:00",
       true},
      {"onto the lunch break",
       DraggedKind::entry,
       "2026-03-03 09:00",
       60,
       540,
       700,
       {2026, 3, 3},
       "2026-03-03 11:45-12:45 refused: blockedAreas.entryDropRefused",
       true},
      {"beside the lunch break",
       DraggedKind::entry,
       "2026-03-03 09:00",
       60,
       540,
       660,
       {2026, 3, 3},
       "2026-03-03 11:00-12:00",
       true},
      {"duration snapped",
       DraggedKind::entry,
       "2026-03-03 15:00",
       7,
       900,
       960,
       {2026, 3, 3},
       "2026-03-03 16:00-16:15",
       true},
      {"back where it was",
       DraggedKind::entry,
       "2026-03-03 09:00",
       60,
       540,
       545,
       {2026, 3, 3},
       "2026-03-03 09:00-10:00",
       false},
      {"a blocked area onto an entry",
       DraggedKind::blockedArea,
       "2026-03-03 12:00",
       60,
       720,
       540,
       {2026, 3, 3},
       "2026-03-03 09:00-10:00 refused: blockedAreas.areaDropRefused",
       true},
      {"a blocked area onto free time",
       DraggedKind::blockedArea,
       "2026-03-03 12:00",
       60,
       720,
       600,
       {2026, 3, 3},
       "2026-03-03 10:00-11:00",
       true},
      {"a mode's item onto the lunch break and an entry",
       DraggedKind::item,
       "2026-03-03 10:00",
       60,
       600,
       720,
       {2026, 3, 3},
       "2026-03-03 12:00-13:00",
       true},
      {"a segment of a longer entry",
       DraggedKind::entry,
       "2026-03-03 22:00",
       240,
       1320,
       1200,
       {2026, 3, 3},
       "2026-03-03 22:00-02:00 refused: calendar.segmentNotMovable",
       false},
  };
  for (const Case& test : cases) {
    const DragOutcome outcome =
        day.drag(DragAction::move, test.kind, test.itemStart, test.minutes, test.from, test.to, test.toDate);
    EXPECT_EQ(describe(outcome), test.expected) << test.name;
    EXPECT_EQ(outcome.changed, test.changed) << test.name;
  }
}

TEST_F(CalendarDrag, ResizingStopsAtTheMinimumTheDayAndTheNearestObstacle)
{
  const Day day;
  struct Case {
    const char* name;
    DragAction action;
    DraggedKind kind;
    const char* itemStart;
    int minutes;
    double from;
    double to;
    const char* expected;
  };
  // Only the dragged edge moves by to − from, snapped to the nearest quarter: 10:00 plus 52
  // minutes is 10:52, which snaps to 10:45. The other edge stays put. The item keeps at least 15
  // minutes, stays within the day and stops at the first entry or blocked area in its way. A
  // blocked area stops at entries, and a mode's item passes the lunch break.
  const std::vector<Case> cases{
      {"end later", DragAction::resizeEnd, DraggedKind::entry, "2026-03-03 09:00", 60, 600, 652,
       "2026-03-03 09:00-10:45"},
      {"end before the start", DragAction::resizeEnd, DraggedKind::entry, "2026-03-03 09:00", 60, 600, 400,
       "2026-03-03 09:00-09:15"},
      {"end into the lunch break", DragAction::resizeEnd, DraggedKind::entry, "2026-03-03 09:00", 60, 600,
       800, "2026-03-03 09:00-12:00"},
      {"start earlier", DragAction::resizeStart, DraggedKind::entry, "2026-03-03 09:00", 60, 540, 421,
       "2026-03-03 07:00-10:00"},
      {"start before midnight", DragAction::resizeStart, DraggedKind::entry, "2026-03-03 09:00", 60, 540, -90,
       "2026-03-03 00:00-10:00"},
      {"start into the lunch break", DragAction::resizeStart, DraggedKind::entry, "2026-03-03 15:00", 30, 900,
       600, "2026-03-03 13:00-15:30"},
      {"a blocked area up to an entry", DragAction::resizeStart, DraggedKind::blockedArea, "2026-03-03 12:00",
       60, 720, 480, "2026-03-03 10:00-13:00"},
      {"a blocked area down to an entry", DragAction::resizeEnd, DraggedKind::blockedArea, "2026-03-03 12:00",
       60, 780, 1000, "2026-03-03 12:00-15:00"},
      {"a mode's item across the lunch break", DragAction::resizeEnd, DraggedKind::item, "2026-03-03 10:00",
       60, 660, 900, "2026-03-03 10:00-15:00"},
  };
  for (const Case& test : cases) {
    const DragOutcome outcome =
        day.drag(test.action, test.kind, test.itemStart, test.minutes, test.from, test.to);
    EXPECT_EQ(describe(outcome), test.expected) << test.name;
  }
}

TEST_F(CalendarDrag, APointerThatMovedLessThanFourPixelsHasNotStartedADrag)
{
  const Day day;
  // 3.9 pixels is below the threshold and exactly 4 reaches it, so the limit includes four.
  EXPECT_FALSE(
      day.drag(DragAction::move, DraggedKind::entry, "2026-03-03 09:00", 60, 540, 541, {2026, 3, 3}, 3.9)
          .started);
  EXPECT_TRUE(
      day.drag(DragAction::move, DraggedKind::entry, "2026-03-03 09:00", 60, 540, 541, {2026, 3, 3}, 4)
          .started);
}

} // namespace
} // namespace tallyhour
