#pragma once

#include "billing/statistics/revenue_overview.hpp"
#include "core/i18n/i18n.hpp"

// The revenue gauge's panel and its header widget, as the views draw them.
namespace tallyhour::small_business {

// What the views read besides the store.
struct GaugeInputs {
  const WorkspaceStore& store;
  // The briefs of the store's invoices and the dunning plugin's records, as read from its state.
  const dunning::InvoiceBriefs& invoices;
  const dunning::DunningRecords& records;
  const I18n& i18n;
  Time now;
  // Whether the payments panel of the dunning plugin can be opened.
  bool dunningAvailable;
};

// The four cards while the company is in the small-business scheme, else only the text that says
// where to switch it on.
Json gaugeView(const GaugeInputs& inputs);
// The gauge's status in small-business mode, else the year's paid and unpaid invoices.
Json widgetView(const GaugeInputs& inputs);

} // namespace tallyhour::small_business
