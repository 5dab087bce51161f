#include "core/calendar/occurrences.hpp"

#include "core/i18n/format.hpp"

#include <algorithm>

namespace tallyhour {
namespace {

constexpr unsigned mondayToFriday = 0b0011111;
constexpr unsigned everyDay = 0b1111111;

// An occurrence lasts at most a day, but the day before a spring-forward change is an hour short:
// one that begins two local days before `from` can still run into it.
constexpr int daysLookedBack = 2;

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

OccurrenceCursor::OccurrenceCursor(const BlockedArea& area, Time from, Time to)
    : area_(&area), from_(from), to_(to)
{
  if (!area.repeat)
    return;
  firstDay_ = localDateOf(area.startTime);
  day_ = std::max(firstDay_, addDays(localDateOf(from), -daysLookedBack));
  weekday_ = weekdayOf(day_);
  lastDay_ = localDateOf(to);
  if (const auto until = area.repeat->until ? parseLocalDate(*area.repeat->until) : std::nullopt)
    lastDay_ = std::min(lastDay_, *until);
  clock_ = localClockOf(area.startTime);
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
         !std::binary_search(area_->exceptions.begin(), area_->exceptions.end(), dateText(day));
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
  for (const auto& area : areas) {
    OccurrenceCursor cursor(area, from, to);
    while (auto occurrence = cursor.next())
      result.push_back(std::move(*occurrence));
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; });
  return result;
}

std::optional<Occurrence> firstOverlap(const BlockedAreaList& areas, Time start, Time end)
{
  return earliest(areas, [&](const BlockedArea& area) { return OccurrenceCursor(area, start, end).next(); });
}

std::optional<Occurrence> firstStartingBetween(const BlockedAreaList& areas, Time after, Time before)
{
  if (before <= after)
    return std::nullopt;
  return earliest(areas, [&](const BlockedArea& area) {
    OccurrenceCursor cursor(area, after, before);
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
  OccurrenceCursor first(a, from, to);
  OccurrenceCursor second(b, from, to);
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
