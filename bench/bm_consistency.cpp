#include "bench/loaded_store.hpp"
#include "bench/workspace_generator.hpp"
#include "core/plugins/registry.hpp"
#include "plugins/consistency-check/check_view.hpp"
#include "plugins/consistency-check/commands.generated.hpp"
#include "plugins/consistency-check/consistency_plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

namespace tallyhour::bench {
namespace {

using namespace tallyhour::consistency_check;

// A generated workspace with 10,000 invoices and faults of every rule seeded among its records.
std::string faultyWorkspace(std::int64_t entries)
{
  Json document =
      Json::parse(generateWorkspaceJson({.entries = static_cast<int>(entries), .invoices = 10'000}));
  auto& customers = document["customers"];
  customers[0]["address"] = "";
  customers[1]["email"] = "no-at.example";
  customers[2]["email"] = "";
  customers[3]["number"] = "";
  customers[4]["name"] = customers[5]["name"];
  auto& projects = document["projects"];
  projects[0]["customerId"] = nullptr;
  projects[1]["hourlyRate"] = 0;
  auto& invoices = document["invoices"];
  invoices[0].erase("customer");
  invoices[1]["customer"]["address"] = " ";
  invoices[2]["grossTotal"] = 0;
  invoices[3]["status"] = "canceled";
  auto& list = document["entries"];
  for (std::size_t i = 0; i + 4 < list.size(); i += 997) {
    list[i].erase("activityId");
    list[i + 1]["durationMs"] = 0;
    list[i + 2]["durationMs"] = 9 * 3'600'000;
    list[i + 2]["note"] = "";
    list[i + 3]["startTime"] = list[i + 4]["startTime"];
  }
  const Json nonBillable = projects[2]["id"];
  for (auto& entry : list)
    if (entry["projectId"] == nonBillable)
      entry["billable"] = false;
  list[5]["invoiced"] = true;
  list[5]["invoiceId"] = "invoice-gone";
  list[6]["invoiced"] = true;
  list[6]["invoiceId"] = invoices[3]["id"];
  for (const char* field : {"name", "address", "email", "iban", "vatId"})
    document["company"][field] = "";
  document["company"]["smallBusiness"] = false;
  return document.dump();
}

// The plugin in a registry over the loaded store; the worker's jobs wait in a queue, so each part of
// a run can be measured on its own.
struct QualityWorkspace {
  explicit QualityWorkspace(std::int64_t entries) : loaded(faultyWorkspace(entries))
  {
    if (checkWorkspace(loaded.store->state(), WorkspaceType::self_managed, OverlapScope::all).size() < 23)
      throw std::runtime_error("the seeded faults were not found");
  }

  PluginApi& api() { return **registry.getPluginApi(pluginId); }
  PluginCommandContext context()
  {
    return PluginCommandContext{api(), **registry.getPluginCache(pluginId), *loaded.store, loaded.i18n,
                                loaded.clock};
  }
  // Runs what the worker was given and hands its result back, as the UI thread's loop would.
  void finishJobs()
  {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job()();
    }
  }

  LoadedStore loaded;
  std::deque<std::function<std::function<void()>()>> jobs;
  PluginRegistry registry{PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n,
                                                WorkspaceType::self_managed,
                                                [this] {
                                                  PluginHost host;
                                                  host.services.background = [this](auto work) {
                                                    jobs.push_back(std::move(work));
                                                  };
                                                  return host;
                                                }()},
                          [] {
                            std::vector<PluginManifest> plugins;
                            plugins.push_back(consistencyCheckPlugin());
                            return plugins;
                          }()};
};

commands::QueryConsistency pageQuery()
{
  return {.category = "all", .severity = "", .showDismissed = false, .open = Json::object()};
}

// The whole check as the worker runs it: every rule over a snapshot, the findings ordered, grouped and
// indexed by id.
void BM_ConsistencyCheck(benchmark::State& state)
{
  QualityWorkspace workspace(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        runCheck(workspace.loaded.store->state(), WorkspaceType::self_managed, OverlapScope::all));
}
BENCHMARK(BM_ConsistencyCheck)->Arg(100'000)->Unit(benchmark::kMillisecond);

// What the UI thread pays for a run: the start (settings stored, snapshot handed to the worker), the
// result taken over, and the first page of groups.
void BM_ConsistencyCheckUiThread(benchmark::State& state)
{
  QualityWorkspace workspace(state.range(0));
  auto context = workspace.context();
  for (auto _ : state) {
    if (!commands::handle(context, commands::CoreRunConsistencyCheck{})) {
      state.SkipWithError("the check did not start");
      return;
    }
    state.PauseTiming();
    auto job = std::move(workspace.jobs.front());
    workspace.jobs.pop_front();
    auto then = job();
    state.ResumeTiming();
    then();
    benchmark::DoNotOptimize(commands::handle(context, pageQuery()));
    // The result it replaced is freed on the worker.
    state.PauseTiming();
    workspace.finishJobs();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConsistencyCheckUiThread)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A fix on the UI thread: the field written through the core, the finding settled, the re-check
// handed to the worker and the page asked again.
void BM_ConsistencyFix(benchmark::State& state)
{
  QualityWorkspace workspace(state.range(0));
  auto context = workspace.context();
  const auto customerId = workspace.loaded.store->state().customers[1].id;
  std::int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!workspace.api().updateCustomer(customerId, {{"email", "no-at.example"}}) ||
        !commands::handle(context, commands::CoreRunConsistencyCheck{})) {
      state.SkipWithError("the fault could not be seeded");
      return;
    }
    workspace.finishJobs();
    state.ResumeTiming();
    const auto fixed = commands::handle(
        context, commands::CoreApplyConsistencyFix{"customer.invalid-email:" + customerId,
                                                   "mail" + std::to_string(++round) + "@example.com"});
    if (!fixed) {
      state.SkipWithError(fixed.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(commands::handle(context, pageQuery()));
    state.PauseTiming();
    workspace.finishJobs();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConsistencyFix)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
