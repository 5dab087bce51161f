#include "core/calendar/blocked_area_queries.hpp"
#include "core/calendar/local_date.hpp"
#include "core/calendar/occurrences.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace tallyhour::bench {
namespace {

// Fifty series of every kind that began a year before the week shown, some with exceptions and an
// end, in a zone with summer time.
BlockedAreaList fiftySeries(LocalDate weekStart)
{
  BlockedAreaList areas;
  const LocalDate firstDay = addDays(weekStart, -365);
  for (int i = 0; i < 50; ++i) {
    BlockedArea area;
    area.id = "blocked-" + std::to_string(i);
    area.startTime = localInstant(addDays(firstDay, i % 7), 6 + i % 14, (i * 5) % 60);
    area.durationMs = static_cast<Time>(15 + i % 4 * 15) * 60'000;
    area.label = "Series " + std::to_string(i);
    BlockedRepeat repeat;
    repeat.freq = i % 3 == 0   ? RepeatFrequency::daily
                  : i % 3 == 1 ? RepeatFrequency::weekdays
                               : RepeatFrequency::weekly;
    if (repeat.freq == RepeatFrequency::weekly)
      repeat.weekdays = {i % 7, (i + 3) % 7};
    if (i % 5 == 0)
      repeat.until = dateText(addDays(weekStart, 3));
    area.repeat = repeat;
    if (i % 4 == 0)
      area.exceptions = {dateText(addDays(weekStart, 1)), dateText(addDays(weekStart, 4))};
    areas.push_back(std::move(area));
  }
  return areas;
}

// What the week calendar asks for one week: its occurrences, and the blocked minutes of each day
// for the time pickers. Bar: 1 ms.
void BM_BlockedOccurrences(benchmark::State& state)
{
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const LocalDate weekStart{2026, 3, 23}; // the week the clocks go forward
  const BlockedAreaList areas = fiftySeries(weekStart);
  const Time from = localMidnight(weekStart);
  const Time to = localMidnight(addDays(weekStart, 7));
  for (auto _ : state) {
    auto occurrences = occurrencesIn(areas, from, to);
    benchmark::DoNotOptimize(occurrences);
    for (int day = 0; day < 7; ++day) {
      auto minutes = blockedMinutesOfDay(areas, addDays(weekStart, day));
      benchmark::DoNotOptimize(minutes);
    }
  }
}
BENCHMARK(BM_BlockedOccurrences)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
