#pragma once

#include "core/calendar/local_date.hpp"
#include "core/calendar/occurrences.hpp"
#include "core/model/model.hpp"
#include "core/store/entry_index.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour {

// How often the search for a free start may move past a blocking occurrence.
inline constexpr int freeStartSearchLimit = 500;

// The other areas (by id, in list order) whose occurrences meet one of `area`'s within its check
// window. An area in `areas` with the same id as `area` is the area itself and is skipped.
std::vector<std::string> areasOverlapping(const BlockedAreaList& areas, const BlockedArea& area, Time now);

// The entries that an occurrence of `area` within its check window would cover: positions into the
// entry list, each once, in the order of the occurrences they meet.
std::vector<std::size_t> entriesCoveredBy(const EntryIndex& index, const BlockedArea& area, Time now);

// A range of local wall-clock minutes of one day, [start, end) within 0 … 1440.
struct MinuteRange {
  int start = 0;
  int end = 0;

  bool operator==(const MinuteRange&) const = default;
};

// The minutes of a day covered by occurrences, sorted, with overlapping and touching ranges joined;
// for time pickers, which offer wall-clock times. An occurrence from the day before starts at 0, one
// running into the next day ends at 1440, and a partly covered minute counts as blocked.
std::vector<MinuteRange> blockedMinutesOfDay(const BlockedAreaList& areas, LocalDate day);

// The free range of the day that holds `minute`, or nullopt when that minute is blocked.
std::optional<MinuteRange> freeMinutesAround(const BlockedAreaList& areas, LocalDate day, int minute);

// The first start at or after `at` from which an interval of `durationMs` overlaps no occurrence,
// moving past blocking occurrences at most freeStartSearchLimit times; nullopt when that is not
// enough.
std::optional<Time> firstFreeStart(const BlockedAreaList& areas, Time at, Time durationMs);

} // namespace tallyhour
