#include "bench/loaded_store.hpp"
#include "core/model/serialise.hpp"
#include "core/plugins/registry.hpp"
#include "core/store/store.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace tallyhour::bench {
namespace {

// Ten plugins that listen to every hook the way a typical one does: they read their own settings
// and look at the event.
std::vector<PluginManifest> listeningPlugins()
{
  std::vector<PluginManifest> plugins;
  for (int i = 0; i < 10; ++i) {
    PluginManifest plugin{{{"id", "tallyhour.bench" + std::to_string(i)},
                           {"name", "Bench " + std::to_string(i)},
                           {"version", "1.0.0"}},
                          {}};
    for (const std::string_view hook : hookNames) {
      plugin.code.hooks[std::string(hook)] = [](const Json& event, PluginApi& api) -> Result<Json> {
        auto settings = TRY(api.getPluginSettings());
        return Json(settings.contains("watch") && event.contains("entry"));
      };
    }
    plugins.push_back(std::move(plugin));
  }
  return plugins;
}

// What the hooks add to one user action: dispatching `entry:updated` with its entry to ten plugins,
// in a workspace of 100,000 entries.
void BM_HookDispatch(benchmark::State& state)
{
  LoadedStore loaded(state.range(0));
  WorkspaceStore& store = *loaded.store;
  PluginRegistry registry(
      PluginRegistryContext{store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}},
      listeningPlugins());
  const Json payload = {{"entry", toJson(store.state().entries[store.state().entries.size() / 2])}};
  for (auto _ : state) {
    auto results = registry.emitHook("entry:updated", payload);
    benchmark::DoNotOptimize(results);
  }
}
BENCHMARK(BM_HookDispatch)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
