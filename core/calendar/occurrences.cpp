#include "core/calendar/occurrences.hpp"

#include "core/base/durations.hpp"
#include "core/i18n/format.hpp"

#include <algorithm>
#include <tuple>

namespace tallyhour {
namespace {

constexpr unsigned mondayToFriday = 0b0011111;
constexpr unsigned everyDay = 0b1111111;

// An occurrence lasts at most a day, but the day before a spring-forward change is an hour short:
// one that begins two local days before `from` can still run into it.
constexpr int daysLookedBack = 2;

// Every zone's offset from UTC lies within these bounds, so an occurrence's instant lies within
// them of its wall-clock time read as UTC. That rules days in or out without converting them.
constexpr Time largestOffsetAhead = 14 * msPerHour;
constexpr Time largestOffsetBehind = 12 * msPerHour;
constexpr LocalDate epochDay{1970, 1, 1};

// The earliest-starting of the occurrences `firstOf` finds for each area.
template <class FirstOf> std::optional<Occurrence> earliest(const BlockedAreaList& areas, FirstOf firstOf)
{
  std::optional<Occurrence> first;
  for (const auto& area : areas) {
    auto found = firstOf(area);
    if (found && (!first || found->start < first->start))
      first = std::move(found);
  }
  return first;
}

} // namespace

OccurrenceCursor::Window::Window(Time windowFrom, Time windowTo)
    : from(windowFrom), to(windowTo), fromDay(localDateOf(windowFrom)), toDay(localDateOf(windowTo))
{
}

OccurrenceCursor::OccurrenceCursor(const BlockedArea& area, Time from, Time to)
    : OccurrenceCursor(area, Window(from, to))
{
}

OccurrenceCursor::OccurrenceCursor(const BlockedArea& area, const Window& window)
    : area_(&area), from_(window.from), to_(window.to)
{
  if (!area.repeat)
    return;
  std::tie(firstDay_, clock_) = localDateAndClockOf(area.startTime);
  clockMs_ = ((static_cast<Time>(clock_.hour) * 60 + clock_.minute) * 60 + clock_.second) * 1000 +
             clock_.millisecond;
  day_ = std::max(firstDay_, addDays(window.fromDay, -daysLookedBack));
  weekday_ = weekdayOf(day_);
  lastDay_ = window.toDay;
  if (const auto until = area.repeat->until ? parseLocalDate(*area.repeat->until) : std::nullopt)
    lastDay_ = std::min(lastDay_, *until);
  switch (area.repeat->freq) {
  case RepeatFrequency::daily:
    weekdayMask_ = everyDay;
    break;
  case RepeatFrequency::weekdays:
    weekdayMask_ = mondayToFriday;
    break;
  case RepeatFrequency::weekly:
    for (const int weekday : area.repeat->weekdays) {
      if (weekday >= 0 && weekday <= 6)
        weekdayMask_ |= 1U << weekday;
    }
    break;
  }
}

bool OccurrenceCursor::occursOn(LocalDate day, int weekday) const
{
  return (weekdayMask_ & (1U << weekday)) != 0 &&
         (area_->exceptions.empty() ||
          !std::binary_search(area_->exceptions.begin(), area_->exceptions.end(), dateText(day)));
}

Occurrence OccurrenceCursor::make(LocalDate day, Time start) const
{
  return {area_->id,
          dateText(day),
          start,
          start + area_->durationMs,
          area_->locked,
          area_->label,
          area_->repeat.has_value()};
}

std::optional<Occurrence> OccurrenceCursor::next()
{
  if (done_)
    return std::nullopt;
  if (!area_->repeat) {
    done_ = true;
    const Time start = area_->startTime;
    if (start < to_ && from_ < start + area_->durationMs)
      return make(localDateOf(start), start);
    return std::nullopt;
  }
  while (day_ <= lastDay_) {
    const LocalDate day = day_;
    const int weekday = weekday_;
    day_ = addDays(day_, 1);
    weekday_ = (weekday_ + 1) % 7;
    if (!occursOn(day, weekday))
      continue;
    const Time wallClock = daysBetween(epochDay, day) * msPerDay + clockMs_;
    if (wallClock - largestOffsetAhead >= to_)
      break;
    if (wallClock + largestOffsetBehind + area_->durationMs <= from_)
      continue;
    // The first day keeps the exact start, which on the night clocks go back names one of two
    // equal wall-clock times that mktime could not tell apart.
    const Time start = day == firstDay_
                           ? area_->startTime
                           : localInstant(day, clock_.hour, clock_.minute, clock_.second, clock_.millisecond);
    if (start < area_->startTime)
      continue;
    if (start >= to_)
      break;
    if (start + area_->durationMs > from_)
      return make(day, start);
  }
  done_ = true;
  return std::nullopt;
}

std::vector<Occurrence> occurrencesIn(const BlockedAreaList& areas, Time from, Time to)
{
  std::vector<Occurrence> result;
  if (to <= from)
    return result;
  const OccurrenceCursor::Window window(from, to);
  for (const auto& area : areas) {
    OccurrenceCursor cursor(area, window);
    while (auto occurrence = cursor.next())
      result.push_back(std::move(*occurrence));
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
  return result;
}

std::optional<Occurrence> firstOverlap(const BlockedAreaList& areas, Time start, Time end)
{
  const OccurrenceCursor::Window window(start, end);
  return earliest(areas, [&](const BlockedArea& area) { return OccurrenceCursor(area, window).next(); });
}

std::optional<Occurrence> firstStartingBetween(const BlockedAreaList& areas, Time after, Time before)
{
  if (before <= after)
    return std::nullopt;
  const OccurrenceCursor::Window window(after, before);
  return earliest(areas, [&](const BlockedArea& area) {
    OccurrenceCursor cursor(area, window);
    auto found = cursor.next();
    while (found && found->start <= after)
      found = cursor.next();
    return found;
  });
}

std::pair<Time, Time> checkWindow(const BlockedArea& area, Time now)
{
  if (!area.repeat)
    return {area.startTime, area.startTime + area.durationMs};
  return {area.startTime, std::max(area.startTime, now) + seriesHorizonMs};
}

bool occurrencesMeet(const BlockedArea& a, const BlockedArea& b, Time from, Time to)
{
  const OccurrenceCursor::Window window(from, to);
  OccurrenceCursor first(a, window);
  OccurrenceCursor second(b, window);
  auto x = first.next();
  auto y = second.next();
  // Whichever of the two ends before the other begins can meet nothing later in the other list,
  // whose starts only grow.
  while (x && y) {
    if (x->start < y->end && y->start < x->end)
      return true;
    if (x->end <= y->start)
      x = first.next();
    else
      y = second.next();
  }
  return false;
}

std::string occurrenceRangeText(const I18n& i18n, const Occurrence& occurrence)
{
  const Language language = i18n.language();
  return i18n.t("errors.blockedAreaRange", {{"date", formatDayMonth(language, occurrence.start)},
                                            {"start", formatTimeShort(language, occurrence.start)},
                                            {"end", formatTimeShort(language, occurrence.end)}});
}

} // namespace tallyhour
