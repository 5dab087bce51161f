#include "bench/loaded_store.hpp"
#include "core/plugins/registry.hpp"
#include "plugins/day-reconstruct/commands.generated.hpp"
#include "plugins/day-reconstruct/day_desk.hpp"
#include "plugins/day-reconstruct/day_reconstruct_plugin.hpp"
#include "plugins/day-reconstruct/day_timeline.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tallyhour::bench {
namespace {

using namespace tallyhour::day_reconstruct;

constexpr std::int64_t workspaceEntries = 100'000;
constexpr LocalDate shownDay{2030, 1, 7};

// A workspace of 100,000 entries and one day in it with 20 entries and 10 gaps between them, a
// working-hours profile with a lunch break.
struct DayWorkspace {
  DayWorkspace() : loaded(workspaceEntries)
  {
    // The generated blocked areas would refuse some of the day's entries.
    std::vector<std::string> blocked;
    for (const auto& area : loaded.store->state().blockedAreas)
      blocked.push_back(area.id);
    for (const auto& id : blocked)
      if (!loaded.store->setBlockedAreaLocked(id, false) || !loaded.store->deleteBlockedArea(id))
        throw std::runtime_error("a blocked area stayed");
    const auto& projects = loaded.store->state().projects;
    for (int i = 0; i < 20; ++i) {
      const Time start = localInstant(shownDay, 7, 0) + static_cast<Time>(i) * 35 * 60'000;
      const auto added =
          loaded.store->addEntry({.projectId = projects[static_cast<std::size_t>(i) % projects.size()].id,
                                  .startTime = start,
                                  .durationMs = (i % 2 == 0 ? 25 : 35) * 60'000});
      if (!added)
        throw std::runtime_error("an entry was refused: " + added.error().message);
    }
    const Json settings = {{"profile",
                            {{"mon",
                              {{"active", true},
                               {"start", "07:00"},
                               {"end", "20:00"},
                               {"breaks", Json::array({{{"start", "19:00"}, {"end", "19:30"}}})}}}}}};
    if (!api().setPluginSettings(settings))
      throw std::runtime_error("the settings were refused");
  }

  PluginApi& api() { return **registry.getPluginApi(std::string(pluginId)); }

  LoadedStore loaded;
  PluginRegistry registry{
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}}, [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(dayReconstructPlugin());
        return plugins;
      }()};
};

// The panel's query after a change of the workspace: the suggestion counts brought up to date, the
// day's entries read from the start index, the timeline laid out, the suggestions of every gap.
void BM_DayTimeline(benchmark::State& state)
{
  DayWorkspace workspace;
  PluginCache cache;
  std::int64_t revision = 1;
  // The first query counts every entry once, as opening the panel does.
  {
    PluginCommandContext context{workspace.api(),         cache,
                                 *workspace.loaded.store, workspace.loaded.i18n,
                                 workspace.loaded.clock,  revision};
    if (!commands::handle(context, commands::QueryDayReconstruct{.date = dateText(shownDay)}))
      throw std::runtime_error("the day could not be read");
  }
  std::size_t gaps = 0;
  const std::string changed = workspace.loaded.store->state().entries[0].id;
  int round = 0;
  for (auto _ : state) {
    // A change elsewhere in the workspace, as the user's last action made it.
    state.PauseTiming();
    if (!workspace.loaded.store->updateEntry(changed, {{"note", "round " + std::to_string(++round)}}))
      throw std::runtime_error("the entry was refused");
    state.ResumeTiming();
    PluginCommandContext context{workspace.api(),         cache,
                                 *workspace.loaded.store, workspace.loaded.i18n,
                                 workspace.loaded.clock,  ++revision};
    auto view = commands::handle(context, commands::QueryDayReconstruct{.date = dateText(shownDay)});
    if (!view) {
      state.SkipWithError("the day could not be read");
      return;
    }
    gaps = (*view)["gapCount"].get<std::size_t>();
    benchmark::DoNotOptimize(view);
  }
  state.counters["gaps"] = static_cast<double>(gaps);
  state.counters["combinations"] = static_cast<double>(cache.get<DayPanelMemory>().counts.combos().size());
}
BENCHMARK(BM_DayTimeline)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
