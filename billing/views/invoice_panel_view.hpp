#pragma once

#include "billing/invoices/invoice_builder.hpp"
#include "core/store/store.hpp"

namespace tallyhour {

// The invoice panel beside the timer for the selected project, for the entries `filter` leaves (a selection
// scope and an active tag filter):
// - `project` (null without a selected project; then only `empty` is shown);
// - `summary`: the customer, rate, open billable and rounded time, the net amount and, when VAT
//   applies and the rate is positive, the gross hint, each as the text the panel shows;
// - `nonBillable`: the hint when open time is not billable (else null);
// - `scope`: the selected open entries that are billable and those left out (null without a
//   scope), and `scopeEnded` when a scope is set but none of its entries is open any more (entries
//   a tag filter hides still count as open);
// - `tagFilter`: whether the warning shows;
// - `blocker`: the first reason that keeps the invoice from being created, with its action;
// - `canPreview`, `canCreate`;
// - `invoices`: the project's invoices, newest first, with their line, lock note and actions.
Json invoicePanelView(const WorkspaceStore& store, const EntryFilter& filter);

// Where the panel shows. Inside the invoicing view the rate is edited right above the panel and the
// customer in the master data, so the blockers say so and "Edit project" leads there.
enum class InvoicePanelPlace { besideTimer, invoicingView };

// The panel for `project` (null: none chosen).
Json invoicePanelView(const WorkspaceStore& store, const Project* project, const EntryFilter& filter,
                      InvoicePanelPlace place);

} // namespace tallyhour
