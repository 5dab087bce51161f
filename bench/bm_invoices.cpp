#include "bench/loaded_store.hpp"
#include "bench/workspace_generator.hpp"

#include "billing/invoices/invoice_store.hpp"
#include "billing/invoices/tag_filter.hpp"
#include "billing/views/invoice_document_view.hpp"
#include "billing/views/invoice_overview_view.hpp"
#include "billing/views/invoice_panel_view.hpp"
#include "billing/views/workspace_invoicing_view.hpp"
#include "core/base/clock.hpp"
#include "core/base/ids.hpp"
#include "core/i18n/i18n.hpp"
#include "core/plugins/registry.hpp"
#include "core/store/store.hpp"
#include "core/views/evaluation_panel_view.hpp"
#include "core/views/master_data_views.hpp"
#include "core/views/timer_panel_view.hpp"
#include "tagging_plugin.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace tallyhour::bench {
namespace {

constexpr int openEntries = 1'000;

// A generated workspace of `total` entries, 1,000 of them open on a project of its own that has a
// customer and a rate and is selected.
std::string invoiceWorkspace(std::int64_t total)
{
  WorkspaceShape shape;
  shape.entries = static_cast<int>(total) - openEntries;
  Json state = Json::parse(generateWorkspaceJson(shape));
  const std::string customerId = state["customers"][0]["id"];
  state["projects"].push_back(Json{{"id", "project-invoice-bench"},
                                   {"name", "Invoice benchmark"},
                                   {"hourlyRate", 95},
                                   {"customerId", customerId}});
  const Time start = SystemClock().now() - Time{openEntries} * 86'400'000;
  for (int i = 0; i < openEntries; ++i) {
    state["entries"].push_back(Json{{"id", "entry-invoice-bench-" + std::to_string(i)},
                                    {"projectId", "project-invoice-bench"},
                                    {"startTime", start + Time{i} * 86'400'000},
                                    {"durationMs", 1'800'000 + (i % 13) * 600'000},
                                    {"note", "Benchmark work " + std::to_string(i)},
                                    {"billable", i % 10 != 0}});
  }
  state["selectedProjectId"] = "project-invoice-bench";
  state.erase("activeTimer");
  return state.dump();
}

// One click on "Create invoice" on the UI thread: the operation (with the snapshot the save thread
// gets), the preview window's document, and the views the page asks for again when the change
// arrives (main view, timer panel, invoice panel, evaluation panel; the overview is a window of its
// own that is closed while the panel is used, and has its benchmark below). Deleting the invoice
// again, to start the next round from the same state, is not timed.
void BM_CreateInvoice(benchmark::State& state)
{
  LoadedStore workspace(invoiceWorkspace(state.range(0)));
  WorkspaceStore& store = *workspace.store;
  store.addChangeListener([&](const StateChange&) {
    WorkspaceState snapshot = store.state();
    benchmark::DoNotOptimize(snapshot);
  });
  InvoiceStore invoices(store);
  for (auto _ : state) {
    const auto invoice = invoices.createInvoice("project-invoice-bench", {});
    if (!invoice) {
      state.SkipWithError("the invoice was refused");
      return;
    }
    std::string reply = invoiceDocumentView(store, *invoice).dump();
    reply += mainView(store, WorkspaceType::self_managed).dump();
    reply += invoicePanelView(store, {}).dump();
    reply += timerPanelView(store, workspace.i18n, workspace.clock.now()).dump();
    reply += evaluationPanelView(store, workspace.i18n, workspace.clock.now(), {}).dump();
    benchmark::DoNotOptimize(reply);

    state.PauseTiming();
    if (!invoices.discardInvoice((*invoice)["id"].get<std::string>(), true)) {
      state.SkipWithError("the invoice could not be deleted again");
      return;
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateInvoice)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening the overview: its first page of rows and the newest invoice's document (1,000 lines).
void BM_InvoiceOverview(benchmark::State& state)
{
  LoadedStore workspace(invoiceWorkspace(state.range(0)));
  InvoiceStore invoices(*workspace.store);
  if (!invoices.createInvoice("project-invoice-bench", {})) {
    state.SkipWithError("the invoice was refused");
    return;
  }
  for (auto _ : state) {
    std::string text =
        invoiceOverviewView(*workspace.store, invoiceOverviewPage, std::nullopt, std::nullopt).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_InvoiceOverview)->Arg(100000)->Unit(benchmark::kMillisecond);

// One keystroke in the rate field of the invoicing view, the project with 1,000 open entries chosen:
// the project list (all 1,000 projects of the workspace, sorted), the billing data and the panel.
void BM_WorkspaceInvoicing(benchmark::State& state)
{
  LoadedStore workspace(invoiceWorkspace(state.range(0)));
  const InvoicingViewInput input{.projectId = "project-invoice-bench", .rateDraft = "97,5"};
  for (auto _ : state) {
    std::string text = workspaceInvoicingView(*workspace.store, input, {}).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WorkspaceInvoicing)->Arg(100000)->Unit(benchmark::kMillisecond);

// A tagging whose filter holds one tag that every third entry carries.
PluginManifest benchTagging()
{
  return testing::taggingPlugin(
      "tallyhour.bench-tags", [](const Json&, PluginApi&) -> Result<Json> { return Json::array({"tag-1"}); },
      [](const Json& args, PluginApi&) -> Result<Json> {
        Json answer = Json::object();
        int i = 0;
        for (const Json& id : args["entryIds"]) {
          Json tags = Json::array();
          if (i++ % 3 == 0)
            tags.push_back(
                {{"id", "tag-1"}, {"name", "Client"}, {"hue", 240}, {"archived", false}, {"order", 0}});
          answer[id.get<std::string>()] = std::move(tags);
        }
        return answer;
      });
}

// The invoice panel while a tag filter is active: the tagging asked for the tags of the project's
// 1,000 open entries through the registry, then the panel of those that match.
void BM_InvoicePanelTagFilter(benchmark::State& state)
{
  LoadedStore workspace(invoiceWorkspace(state.range(0)));
  std::vector<PluginManifest> plugins;
  plugins.push_back(benchTagging());
  PluginRegistry registry(
      PluginRegistryContext{
          *workspace.store, workspace.clock, workspace.i18n, WorkspaceType::self_managed, {}},
      std::move(plugins));
  for (auto _ : state) {
    const EntryFilter filter =
        invoiceEntryFilter(*workspace.store, registry, "project-invoice-bench", Json());
    std::string text = invoicePanelView(*workspace.store, filter).dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_InvoicePanelTagFilter)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
