#pragma once

#include "core/calendar/local_date.hpp"
#include "core/model/model.hpp"
#include "core/store/entry_index.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallyhour {

// The grid of the calendar's day columns: times snap to 15 minutes, nothing is shorter than 15
// minutes, and moving or resizing starts only once the pointer travelled 4 pixels (less is a click).
inline constexpr int calendarSnapMinutes = 15;
inline constexpr int calendarMinimumMinutes = 15;
inline constexpr double calendarDragThresholdPx = 4;
inline constexpr int minutesPerDay = 1440;

enum class DragAction { create, move, resizeStart, resizeEnd };
// An item of a plugin's calendar mode keeps off nothing: its plugin decides what it allows.
enum class DraggedKind { entry, blockedArea, item };

// A pointer position on the grid: a shown day and the wall-clock minute under the pointer
// (0 … 1440, fractions allowed).
struct GridPoint {
  LocalDate date{1970, 1, 1};
  double minute = 0;
};

// One pointer move of a drag. For a move or a resize, `itemStart`/`itemEnd` are the dragged entry's or
// occurrence's times.
struct DragRequest {
  DragAction action = DragAction::create;
  DraggedKind kind = DraggedKind::entry;
  Time itemStart = 0;
  Time itemEnd = 0;
  GridPoint anchor;      // where the button went down
  GridPoint current;     // where the pointer is now
  double distancePx = 0; // the farthest the pointer has been from the anchor
};

// What the drag would do if dropped now: the interval on its day, whether that differs from where the
// item was, or why the drop is refused (a text key). `started` is false while a
// move or resize has not passed the threshold: such a release is a click.
struct DragOutcome {
  bool started = false;
  LocalDate date{1970, 1, 1};
  int startMinute = 0;
  int endMinute = 0;
  Time start = 0;
  Time end = 0;
  bool changed = false;
  std::optional<std::string> refusal;

  bool operator==(const DragOutcome&) const = default;
};

// Refusal keys of a drop.
inline constexpr std::string_view dropOnBlockedArea = "blockedAreas.entryDropRefused";
inline constexpr std::string_view blockedAreaOnEntries = "blockedAreas.areaDropRefused";
inline constexpr std::string_view segmentNotMovable = "calendar.segmentNotMovable";

// Decides one pointer move of a drag. An entry is kept off blocked occurrences and a blocked area off
// entries: a resize stops at the nearest one, and a move onto one is refused.
DragOutcome decideDrag(const DragRequest& request, const BlockedAreaList& areas, const EntryList& entries,
                       const EntryIndex& index);

// The names the page uses: `create`, `move`, `resizeStart`, `resizeEnd`; `entry`, `blocked`, `item`.
std::optional<DragAction> dragActionNamed(std::string_view name);
std::optional<DraggedKind> draggedKindNamed(std::string_view name);

// The instant of a wall-clock minute of a day; 1440 is the next midnight.
Time instantOfMinute(LocalDate date, int minute);

} // namespace tallyhour
