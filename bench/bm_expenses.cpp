#include "bench/loaded_store.hpp"
#include "core/plugins/registry.hpp"
#include "plugins/expenses/commands.generated.hpp"
#include "plugins/expenses/expenses_plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace tallyhour::bench {
namespace {

using namespace tallyhour::expenses;

constexpr std::int64_t workspaceEntries = 100'000;

// A workspace of 100,000 entries whose expenses plugin holds this many expenses over two years,
// spread over its projects. Its state is copied after every change, as persistence does for its
// save thread.
struct ExpensesWorkspace {
  explicit ExpensesWorkspace(std::int64_t count) : loaded(workspaceEntries)
  {
    loaded.store->addChangeListener([this](const StateChange&) { snapshot = loaded.store->state(); });
    const auto& projects = loaded.store->state().projects;
    Json list = Json::array();
    const Time now = loaded.clock.now();
    for (std::int64_t i = 0; i < count; ++i)
      list.push_back(
          {{"id", "expense-" + std::to_string(i)},
           {"date", now - i * 6'300'000},
           {"projectId",
            i % 7 == 0 ? Json(nullptr) : Json(projects[static_cast<std::size_t>(i) % projects.size()].id)},
           {"description", "Train ticket " + std::to_string(i)},
           {"amount", 12.9 + static_cast<double>(i % 100)},
           {"quantity", i % 3 == 0 ? 1.5 : 1},
           {"refundable", i % 2 == 0},
           {"createdAt", now - i}});
    if (!api().setPluginSettings({{"expenses", list}}))
      throw std::runtime_error("the expenses were refused");
  }

  PluginApi& api() { return **registry.getPluginApi(pluginId); }

  LoadedStore loaded;
  WorkspaceState snapshot;
  PluginRegistry registry{
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}}, [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(expensesPlugin());
        return plugins;
      }()};
};

// The panel's query as the page sends it on opening: the stored list read and normalised, then
// filtered, summed, grouped by month and ranked by project, and the first lines of the list written.
void BM_ExpensesPanel(benchmark::State& state)
{
  ExpensesWorkspace workspace(state.range(0));
  PluginCache cache;
  PluginCommandContext context{workspace.api(), cache, *workspace.loaded.store, workspace.loaded.i18n,
                               workspace.loaded.clock};
  for (auto _ : state) {
    auto view = commands::handle(context, commands::QueryExpenses{.period = "all", .selection = "all"});
    if (!view) {
      state.SkipWithError("the expenses could not be read");
      return;
    }
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_ExpensesPanel)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Recording one expense from the panel's form: the list read, the new record checked and appended,
// the list stored.
void BM_ExpenseAdd(benchmark::State& state)
{
  ExpensesWorkspace workspace(state.range(0));
  PluginCache cache;
  PluginCommandContext context{workspace.api(), cache, *workspace.loaded.store, workspace.loaded.i18n,
                               workspace.loaded.clock};
  const commands::CoreAddExpense add{.date = "2026-03-31",
                                     .projectId = workspace.loaded.store->state().projects.front().id,
                                     .description = "Material",
                                     .amount = "12,90",
                                     .quantity = "3",
                                     .refundable = true};
  for (auto _ : state) {
    auto added = commands::handle(context, add);
    if (!added) {
      state.SkipWithError("the expense was refused");
      return;
    }
    benchmark::DoNotOptimize(added);
  }
}
BENCHMARK(BM_ExpenseAdd)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
