// The calendar plugin: a week of the appointments mode over 10,000 stored appointments, 500 of
// them series (some ten years old), and reading an .ics file of 5,000 events.
#include "plugins/calendar/expansion.hpp"
#include "plugins/calendar/ics.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace tallyhour::calendar {
namespace {

constexpr Time benchDay = 86'400'000;
constexpr Time benchNow = 1'767'225'600'000; // 2026-01-01

// Stored records as the collection holds them: plain appointments over two years, a few all-day,
// and series of every kind, some starting ten years back.
Json storedRecords(int count)
{
  std::mt19937 random(7);
  Json records = Json::array();
  const char* rules[] = {"FREQ=DAILY",
                         "FREQ=WEEKLY;BYDAY=MO,WE,FR",
                         "FREQ=WEEKLY",
                         "FREQ=MONTHLY",
                         "FREQ=YEARLY",
                         "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU",
                         "FREQ=DAILY;UNTIL=20300101"};
  for (int i = 0; i < count; ++i) {
    const bool series = i % 20 == 0; // 500 of 10,000
    const Time back = series && i % 40 == 0 ? 3650 * benchDay : static_cast<Time>(random() % 730) * benchDay;
    const Time start = benchNow - back + static_cast<Time>(random() % 720) * 60'000 + 7 * 3'600'000;
    Json record{{"id", "appt-" + std::to_string(i)},
                {"title", "Appointment " + std::to_string(i)},
                {"location", "Room " + std::to_string(i % 12)},
                {"start", start},
                {"end", start + 3'600'000},
                {"allDay", i % 97 == 0}};
    if (series) {
      record["rrule"] = rules[static_cast<std::size_t>(i / 20) % std::size(rules)];
      record["exdates"] = Json::array({start + 7 * benchDay});
      if (i % 60 == 0)
        record["tzid"] = "Europe/Berlin";
    }
    records.push_back(std::move(record));
  }
  return records;
}

void BM_AppointmentWeek(benchmark::State& state)
{
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const Json records = storedRecords(static_cast<int>(state.range(0)));
  const Time weekStart = benchNow + 4 * benchDay; // a Monday
  std::size_t shown = 0;
  for (auto _ : state) {
    std::vector<Appointment> appointments;
    appointments.reserve(records.size());
    for (const Json& record : records)
      if (auto appointment = normaliseAppointment(record, benchNow))
        appointments.push_back(std::move(*appointment));
    const auto week = expandRange(appointments, weekStart, weekStart + 7 * benchDay);
    shown = week.size();
    benchmark::DoNotOptimize(week);
  }
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_AppointmentWeek)->Arg(10000)->Unit(benchmark::kMillisecond);

std::string icsFile(int count)
{
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
  for (int i = 0; i < count; ++i) {
    const int day = 1 + i % 28;
    const std::string date = "202601" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    text += "BEGIN:VEVENT\r\nUID:event-" + std::to_string(i) + "@bench\r\nDTSTAMP:20260101T000000Z\r\n";
    text += "DTSTART:" + date + "T090000Z\r\nDTEND:" + date + "T100000Z\r\n";
    text += "SUMMARY:Event " + std::to_string(i) + "\r\nLOCATION:Room " + std::to_string(i % 9) + "\r\n";
    if (i % 10 == 0)
      text += "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n";
    text += "END:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

void BM_IcsImport(benchmark::State& state)
{
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const std::string text = icsFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto read = readIcs(text, benchNow);
    if (!read || read->events.size() != static_cast<std::size_t>(state.range(0)))
      state.SkipWithError("the file did not read");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_IcsImport)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::calendar

BENCHMARK_MAIN();
