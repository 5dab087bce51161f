#include "bench/loaded_store.hpp"
#include "bench/workspace_generator.hpp"
#include "billing/invoices/invoice_store.hpp"
#include "billing/statistics/statistics_dashboard.hpp"
#include "core/plugins/registry.hpp"
#include "plugins/small-business/commands.generated.hpp"
#include "plugins/small-business/small_business_plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_set>

namespace tallyhour::bench {
namespace {

constexpr int workspaceInvoices = 10'000;

std::string statisticsWorkspace(std::int64_t entries)
{
  return generateWorkspaceJson(WorkspaceShape{
      .entries = static_cast<int>(entries), .invoices = workspaceInvoices, .maxInvoiceEntries = 8});
}

// The global tag filter over every tenth entry.
class EveryTenthEntry final : public EntryTagLookup {
public:
  explicit EveryTenthEntry(const EntryList& entries)
  {
    std::size_t at = 0;
    for (const TimeEntry& entry : entries)
      if (at++ % 10 == 0)
        tagged_.insert(entry.id);
  }
  bool filterActive() const override { return true; }
  bool carriesFilterTag(std::string_view entryId) const override
  {
    return tagged_.contains(std::string(entryId));
  }
  void forEachFilteredEntry(const std::function<void(std::string_view)>& visit) const override
  {
    for (const auto& id : tagged_)
      visit(id);
  }
  std::optional<int> firstHue(std::string_view) const override { return std::nullopt; }

private:
  std::unordered_set<std::string> tagged_;
};

// The statistics window's query as the worker answers it over the snapshot of the last change: one
// pass over 100,000 entries and 10,000 invoices, for this month, this year and everything, without
// and with the tag filter. The UI thread only hands the snapshot over.
void BM_Statistics(benchmark::State& state)
{
  static const LoadedStore workspace(statisticsWorkspace(state.range(0)));
  const char* const periods[] = {"month", "year", "all"};
  const Json filter{{"period", periods[state.range(1)]}};
  const WorkspaceState snapshot = workspace.store->state();
  const EntryTagFilter tags = state.range(2) != 0
                                  ? EntryTagFilter(std::make_shared<EveryTenthEntry>(snapshot.entries))
                                  : EntryTagFilter();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        statisticsView(snapshot, workspace.i18n, filter, workspace.clock.now(), tags).dump());
  state.SetLabel(std::string(periods[state.range(1)]) + (state.range(2) != 0 ? " + tags" : ""));
}
BENCHMARK(BM_Statistics)
    ->ArgsProduct({{100'000}, {0, 1, 2}, {0, 1}})
    ->ArgNames({"", "period", "tags"})
    ->Unit(benchmark::kMillisecond);

// The header widget's query after an invoice was made, in both of its forms (small-business mode on:
// the gauge, off: the year's paid split), in a workspace of 100,000 entries and 10,000 invoices. It
// reads the invoices' briefs (read again where the list changed) and each project's open time from
// the store's entry index. Making the invoice, and discarding it again so that every round starts
// alike, is not timed.
void BM_RevenueWidget(benchmark::State& state)
{
  LoadedStore workspace(generateWorkspaceJson(WorkspaceShape{
      .entries = 100'000, .invoices = static_cast<int>(state.range(0)), .maxInvoiceEntries = 8}));
  WorkspaceStore& store = *workspace.store;
  if (!store.saveCompany({{"smallBusiness", state.range(1) != 0}})) {
    state.SkipWithError("the company was refused");
    return;
  }
  // A project of a customer with open billable time to invoice.
  std::string projectId;
  for (const Project& project : store.state().projects) {
    const ProjectEntries* entries = store.entryIndex().project(project.id);
    if (project.customerId && !project.archived && entries && entries->openBillableMs > 0) {
      projectId = project.id;
      break;
    }
  }
  PluginCache cache;
  PluginRegistry registry(
      PluginRegistryContext{store, workspace.clock, workspace.i18n, WorkspaceType::self_managed, {}}, [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(small_business::smallBusinessPlugin());
        return plugins;
      }());
  PluginApi& api = **registry.getPluginApi(small_business::pluginId);
  InvoiceStore invoices(store);
  std::int64_t revision = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto invoice = invoices.createInvoice(projectId, {});
    if (!invoice) {
      state.SkipWithError("the invoice was refused");
      return;
    }
    state.ResumeTiming();
    PluginCommandContext context{.api = api,
                                 .cache = cache,
                                 .store = store,
                                 .i18n = workspace.i18n,
                                 .clock = workspace.clock,
                                 .revision = ++revision};
    const auto widget =
        small_business::commands::handle(context, small_business::commands::QueryRevenueWidget{});
    if (!widget) {
      state.SkipWithError("the widget was refused");
      return;
    }
    benchmark::DoNotOptimize(widget->dump());
    state.PauseTiming();
    if (!invoices.discardInvoice((*invoice)["id"].get<std::string>(), true)) {
      state.SkipWithError("the invoice could not be discarded");
      return;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RevenueWidget)
    ->ArgsProduct({{10'000}, {1, 0}})
    ->ArgNames({"", "smallBusiness"})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
