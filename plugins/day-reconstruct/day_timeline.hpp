#pragma once

#include "core/store/entry_index.hpp"
#include "core/store/store.hpp"
#include "plugins/day-reconstruct/day_settings.hpp"

#include <optional>
#include <string>
#include <vector>

// One day laid out: its entries clipped to the day, the schedule's breaks and intentionally empty
// periods, the open gaps between entries and the edges towards the working hours.
namespace tallyhour::day_reconstruct {

// An entry as the day shows it: clipped to the day, with its real start and duration beside.
struct DayEntry {
  std::string id; // empty for the running timer
  std::string projectId;
  std::optional<std::string> activityId;
  std::string note;
  bool billable = true;
  bool running = false;
  // Invoiced, running or held by another system: never changed, moved or merged.
  bool locked = false;
  Time startTime = 0; // as stored
  Time durationMs = 0;
  Time start = 0; // clipped to the day
  Time end = 0;
};

enum class RangeKind { breakRange, ignored };

// A break or an intentionally empty period as instants of the day.
struct ProtectedRange {
  RangeKind kind = RangeKind::breakRange;
  Time start = 0;
  Time end = 0;
  DayRange range; // as stored
};

struct TimeSpan {
  Time start = 0;
  Time end = 0;
};

// Everything the day's computations read, gathered once.
struct DayContext {
  LocalDate date{};
  Time dayStart = 0;
  Time dayEnd = 0;
  DaySchedule schedule;
  std::optional<TimeSpan> window;              // the working hours, when the day is active and they are valid
  std::vector<DayEntry> entries;               // by start, then end
  std::vector<ProtectedRange> protectedRanges; // by start
  Time profileStart = 0;                       // the weekday profile's start time on this day
};

// The entries overlapping the day come from the store's start index; the running timer counts as a
// locked entry that ends now.
DayContext dayContext(const WorkspaceStore& store, const DaySettings& settings, LocalDate date, Time now);
// The instant of an "HH:MM" time on the day (a time the clock skips resolves as mktime does).
Time instantOn(LocalDate date, std::string_view clock);

enum class ItemType { entry, gap, breakRange, ignored, leadingEdge, trailingEdge };
std::string_view itemTypeName(ItemType type);

struct TimelineItem {
  ItemType type = ItemType::gap;
  Time start = 0;
  Time end = 0;
  std::optional<std::size_t> entry;    // entries: the entry (index into DayContext::entries)
  std::optional<std::size_t> previous; // gaps: the entry before and after
  std::optional<std::size_t> next;
  std::optional<std::size_t> range; // breaks and ignored periods: index into protectedRanges
  Time boundary = 0;                // edges
  bool emptyDay = false;
};

// Gaps shorter than this are not worth filling.
inline constexpr Time minimumGapMs = 5 * 60'000;

std::vector<TimelineItem> buildTimeline(const DayContext& day);
std::size_t gapCount(const std::vector<TimelineItem>& items);
// Every item as type, start, end, entry id, entry duration and label; changes whenever the day does.
std::string timelineFingerprint(const DayContext& day, const std::vector<TimelineItem>& items);

// The pieces of [start, end) outside the given ranges (sorted by start).
std::vector<TimeSpan> piecesOutside(Time start, Time end, const std::vector<TimeSpan>& ranges);

// The latest entry ending at or before `at` and the first starting at or after it.
std::optional<std::size_t> entryBefore(const DayContext& day, Time at);
std::optional<std::size_t> entryAfter(const DayContext& day, Time at);

} // namespace tallyhour::day_reconstruct
