#pragma once

#include "core/calendar/local_date.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tallyhour {

// One concrete interval of a blocked area: the area itself when it does not repeat, else one day of
// its series. `date` is the local day of `start` (YYYY-MM-DD).
struct Occurrence {
  std::string areaId;
  std::string date;
  Time start = 0;
  Time end = 0;
  bool locked = false;
  std::string label;
  bool series = false;

  bool operator==(const Occurrence&) const = default;
};

// How far ahead the occurrences of a series are checked against entries and other areas.
inline constexpr Time seriesHorizonMs = 63'072'000'000; // two years

// Walks the occurrences of one area that overlap [from, to) in start order, one local day at a time,
// beginning near `from` rather than at the series' first day, so a window costs what it covers.
// Overlap means start < to and from < end; a zero-length window still finds an occurrence that
// runs across it. The area must outlive the cursor.
class OccurrenceCursor {
public:
  // A window's local days, worked out once for all the areas a query walks.
  struct Window {
    Window(Time from, Time to);
    Time from;
    Time to;
    LocalDate fromDay;
    LocalDate toDay;
  };

  OccurrenceCursor(const BlockedArea& area, Time from, Time to);
  OccurrenceCursor(const BlockedArea& area, const Window& window);
  std::optional<Occurrence> next();

private:
  bool occursOn(LocalDate day, int weekday) const;
  Occurrence make(LocalDate day, Time start) const;

  const BlockedArea* area_;
  Time from_;
  Time to_;
  bool done_ = false;
  // Series only.
  LocalDate firstDay_{};
  LocalDate day_{};
  int weekday_ = 0;
  LocalDate lastDay_{};
  LocalClock clock_{};
  Time clockMs_ = 0; // the time of day in milliseconds
  unsigned weekdayMask_ = 0;
};

// All occurrences overlapping [from, to), sorted by start (empty when to <= from).
std::vector<Occurrence> occurrencesIn(const BlockedAreaList& areas, Time from, Time to);
// The earliest-starting occurrence overlapping [start, end).
std::optional<Occurrence> firstOverlap(const BlockedAreaList& areas, Time start, Time end);
// The earliest occurrence whose start lies strictly after `after` and strictly before `before`: where a
// timer running since `after` has to stop.
std::optional<Occurrence> firstStartingBetween(const BlockedAreaList& areas, Time after, Time before);

// The window in which an area's occurrences are checked against entries and other areas: a single
// area's own interval; for a series, from its first start to the series horizon beyond the later of
// that start and now, so a series begun long ago is still checked against the time ahead.
std::pair<Time, Time> checkWindow(const BlockedArea& area, Time now);
// Whether an occurrence of `a` overlaps an occurrence of `b` within [from, to).
bool occurrencesMeet(const BlockedArea& a, const BlockedArea& b, Time from, Time to);

// "{date}, {start}–{end}": the day and month and the short local times, in the I18n's language.
std::string occurrenceRangeText(const I18n& i18n, const Occurrence& occurrence);

} // namespace tallyhour
