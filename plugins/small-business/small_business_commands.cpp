#include "plugins/small-business/commands.generated.hpp"
#include "plugins/small-business/gauge_view.hpp"

// The gauge panel's and the header widget's commands, declared in commands.json beside this file.
// Both read the store's indexes: the year's invoices and each project's open time.
namespace tallyhour::small_business {
namespace {

// What the views read of the invoices and the dunning records, kept between commands: the briefs
// are read again only where the invoice list changed, the records only when the plugin settings did
// (held here, so no other value can take their place).
struct GaugeCache {
  dunning::InvoiceBriefs invoices;
  bool read = false;
  SharedValue<Json> source;
  dunning::DunningRecords records;
};

template <class View> Json viewOf(PluginCommandContext& context, View view)
{
  auto& cache = context.cache.get<GaugeCache>();
  const WorkspaceState& state = context.state();
  cache.invoices.refresh(state.invoices);
  if (!cache.read || &*cache.source != &*state.plugins.settings) {
    cache.records = dunning::storedRecords(state);
    cache.source = state.plugins.settings;
    cache.read = true;
  }
  return view(GaugeInputs{.store = context.store,
                          .invoices = cache.invoices,
                          .records = cache.records,
                          .i18n = context.i18n,
                          .now = context.clock.now(),
                          .dunningAvailable = context.api.isPluginEnabled("tallyhour.dunning")});
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryRevenueGauge&)
{
  return viewOf(context, gaugeView);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryRevenueWidget&)
{
  return viewOf(context, widgetView);
}

} // namespace tallyhour::small_business
