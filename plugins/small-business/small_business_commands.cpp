#include "plugins/small-business/commands.generated.hpp"
#include "plugins/small-business/gauge_view.hpp"

// The gauge panel's and the header widget's commands, declared in commands.json beside this file.
// Both read the store's indexes: the year's invoices and each project's open time.
namespace tallyhour::small_business {
namespace {

GaugeInputs inputsOf(PluginCommandContext& context)
{
  return {context.store, context.i18n, context.clock.now(), context.api.isPluginEnabled("tallyhour.dunning")};
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryRevenueGauge&)
{
  return gaugeView(inputsOf(context));
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryRevenueWidget&)
{
  return widgetView(inputsOf(context));
}

} // namespace tallyhour::small_business
