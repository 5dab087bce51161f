#include "bench/loaded_store.hpp"

#include "calendar_csv_files.hpp"
#include "core/plugins/registry.hpp"
#include "plugins/calendar-import/calendar_import_plugin.hpp"
#include "plugins/calendar-import/import_session.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tallyhour::bench {
namespace {

using calendar_import::ImportSession;

// A calendar export of `rows` events on working days from 2024 on, eight a day from 08:00, with a
// tenth of them written twice.
std::string calendarExport(int rows)
{
  std::string bytes(testing::calendarCsvHeader);
  bytes.reserve(static_cast<std::size_t>(rows) * 90);
  LocalDate day{2024, 1, 1};
  for (int i = 0; i < rows; ++i) {
    if (i % 8 == 0) {
      day = addDays(day, 1);
      while (weekdayOf(day) > 4)
        day = addDays(day, 1);
    }
    char start[6];
    char end[6];
    std::snprintf(start, sizeof start, "%02d:%02d", 8 + i % 8, (i % 4) * 10);
    std::snprintf(end, sizeof end, "%02d:%02d", 8 + i % 8, 30 + (i % 4) * 5);
    const std::string row =
        testing::calendarRow(dateText(day), "Weekly meeting with the project team " + std::to_string(i % 500),
                             i % 3 == 0 ? "Room 4, building B" : "", start, end,
                             i % 20 == 0 ? "Canceled" : "Confirmed", i % 50 == 0 ? "all day marker" : "");
    bytes += row;
    if (i % 10 == 5)
      bytes += row;
  }
  return bytes;
}

// A file of just under 50 MB (572,000 rows) read, parsed and previewed against 100,000 entries
// as the worker does: the size check, the decoding, the records and their checks, the index of the
// entries and the duplicate marks.
void BM_CalendarCsvRead(benchmark::State& state)
{
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  LoadedStore workspace(100'000);
  std::string bytes = calendarExport(520'000);
  if (bytes.size() > calendar_import::maxCsvBytes) {
    state.SkipWithError("the export is larger than a file may be");
    return;
  }
  const auto path = std::filesystem::temp_directory_path() /
                    ("calendar-import-bench-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(path, std::ios::binary) << bytes;
  std::size_t events = 0;
  for (auto _ : state) {
    auto preview =
        calendar_import::readPreview(path, "calendar_week01_2024.csv", workspace.store->state().entries);
    events = preview.csv.events.size();
    benchmark::DoNotOptimize(preview);
  }
  std::filesystem::remove(path);
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_CalendarCsvRead)->Name("BM_CalendarCsvRead/50MB")->Unit(benchmark::kMillisecond);

// "Import 1,000 events" on the UI thread in a workspace of 100,000 entries: the check against the
// entries now, the entries added as one change with their hooks, the notice. Removing them again for
// the next round is not timed.
void BM_CalendarImport(benchmark::State& state)
{
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  LoadedStore workspace(state.range(0));
  WorkspaceStore& store = *workspace.store;
  store.addChangeListener([&](const StateChange&) {
    WorkspaceState snapshot = store.state();
    benchmark::DoNotOptimize(snapshot);
  });
  PluginRegistry registry(
      PluginRegistryContext{store, workspace.clock, workspace.i18n, WorkspaceType::self_managed, {}}, [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(calendar_import::calendarImportPlugin());
        return plugins;
      }());
  PluginApi& api = **registry.getPluginApi(calendar_import::pluginId);
  const std::string projectId = store.state().projects[0].id;
  std::string bytes(testing::calendarCsvHeader);
  for (int i = 0; i < 1'000; ++i)
    bytes +=
        testing::calendarRow(dateText(addDays({2030, 1, 1}, i)), "Imported meeting", "", "09:00", "10:30");
  const auto preview = calendar_import::previewOf("week.csv", calendar_import::readCalendarCsv(bytes),
                                                  store.entryIndex(), store.state().entries);
  ImportSession session;
  for (auto _ : state) {
    session.projectId = projectId;
    calendar_import::showPreview(session, preview, store.state());
    const auto outcome = calendar_import::importSelected(session, api, store);
    if (!outcome || outcome->imported != 1'000) {
      state.SkipWithError("the events were not imported");
      return;
    }
    state.PauseTiming();
    std::vector<std::string> added;
    const auto& entries = store.state().entries;
    for (std::size_t i = entries.size() - 1'000; i < entries.size(); ++i)
      added.push_back(entries[i].id);
    if (!store.batchDeleteEntries(added))
      state.SkipWithError("the imported entries stayed");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CalendarImport)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
