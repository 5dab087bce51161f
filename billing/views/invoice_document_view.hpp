#pragma once

#include "core/store/store.hpp"

namespace tallyhour {

// An invoice record (stored or a preview) as the preview window shows it: its number, dates,
// customer, the line items and the totals as texts in the invoice's own currency.
Json invoiceDocumentView(const WorkspaceStore& store, const Json& invoice);

} // namespace tallyhour
