#include "bench/loaded_store.hpp"
#include "bench/workspace_generator.hpp"
#include "core/plugins/registry.hpp"
#include "plugins/dunning/commands.generated.hpp"
#include "plugins/dunning/dunning_plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace tallyhour::bench {
namespace {

using namespace tallyhour::dunning;

constexpr int workspaceEntries = 100'000;
constexpr int workspaceCustomers = 200;

// A generated workspace of 100,000 entries and 200 customers with this many invoices, each with its
// dunning record (most paid, the open ones reminded once). Its state is copied after every change, as
// persistence does for its save thread, and every change is a new revision, as the shell counts them.
struct DunningWorkspace {
  explicit DunningWorkspace(std::int64_t invoices)
      : loaded(generateWorkspaceJson(WorkspaceShape{.entries = workspaceEntries,
                                                    .customers = workspaceCustomers,
                                                    .invoices = static_cast<int>(invoices),
                                                    .maxInvoiceEntries = 8}))
  {
    loaded.store->addChangeListener([this](const StateChange&) {
      snapshot = loaded.store->state();
      ++revision;
    });
  }

  PluginApi& api() { return **registry.getPluginApi(pluginId); }
  PluginCommandContext context()
  {
    return PluginCommandContext{.api = api(),
                                .cache = cache,
                                .store = *loaded.store,
                                .i18n = loaded.i18n,
                                .clock = loaded.clock,
                                .revision = revision};
  }

  LoadedStore loaded;
  WorkspaceState snapshot;
  std::int64_t revision = 0;
  PluginCache cache;
  PluginRegistry registry{
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, {}}, [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(dunningPlugin());
        return plugins;
      }()};
};

// One user action in the payments panel: the panel's query (cards, the first page of the list, the
// detail of the selected invoice), marking that invoice paid, and the query the change triggers. Paid
// and open alternate, so every round changes the records.
void BM_DunningPanel(benchmark::State& state)
{
  DunningWorkspace workspace(state.range(0));
  auto opening = workspace.context();
  const auto first = commands::handle(opening, commands::QueryDunning{});
  if (!first || first->at("detail").is_null()) {
    state.SkipWithError("the panel shows no invoice");
    return;
  }
  const std::string invoiceId = first->at("detail").at("invoiceId");
  bool paid = true;
  for (auto _ : state) {
    auto context = workspace.context();
    auto before = commands::handle(context, commands::QueryDunning{.invoiceId = invoiceId});
    auto marked =
        commands::handle(context, commands::CoreDunningSetPaid{.invoiceId = invoiceId, .paid = paid});
    auto changed = workspace.context();
    auto after = commands::handle(changed, commands::QueryDunning{.invoiceId = invoiceId});
    if (!before || !marked || !after) {
      state.SkipWithError("the panel's commands failed");
      return;
    }
    paid = !paid;
    benchmark::DoNotOptimize(after);
  }
  state.counters["invoices"] = static_cast<double>(workspace.loaded.store->state().invoices.size());
}
BENCHMARK(BM_DunningPanel)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The customers tab: every non-canceled invoice grouped by customer, and every entry of their
// projects summed, each time the tab is drawn after a change.
void BM_PaymentBehaviour(benchmark::State& state)
{
  DunningWorkspace workspace(state.range(0));
  for (auto _ : state) {
    ++workspace.revision;
    auto context = workspace.context();
    auto view = commands::handle(context, commands::QueryDunningCustomers{});
    if (!view) {
      state.SkipWithError("the customers could not be rated");
      return;
    }
    benchmark::DoNotOptimize(view);
  }
  state.counters["invoices"] = static_cast<double>(workspace.loaded.store->state().invoices.size());
}
BENCHMARK(BM_PaymentBehaviour)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
