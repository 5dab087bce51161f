#pragma once

#include "billing/invoices/invoice_builder.hpp"
#include "core/store/store.hpp"

#include <optional>
#include <string>

namespace tallyhour {

// What the invoicing view shows now: the project chosen in its list and what is typed into the rate
// field (nullopt while the field shows the stored rate).
struct InvoicingViewInput {
  std::optional<std::string> projectId;
  std::optional<std::string> rateDraft;
};

// The rate typed into the billing data: a decimal with a point or a comma, at least 0 and below the
// money input limit, in cents. nullopt when it cannot be read or is out of range.
std::optional<double> parseRateInput(std::string_view text);

// The invoicing view a plugin's workspace page embeds:
// - `projects`: the projects that are not archived or have open billable time or invoices, by open
//   billable time (most first), then by name; each with its customer (or "No customer assigned"),
//   "{hours} h open", `dimmed` without open time, and `selected`;
// - `empty`: the title and text without any such project (else null);
// - `billing` for the chosen project (null without one): the form's title, the stored rate as the
//   field shows it, the typed rate read (`rate`, null when unreadable) and whether "Save" is enabled
//   (readable and different from the stored rate), the invoice recipient (a title and the first line
//   of the customer's address, or the request to assign a customer) and what "Edit in the master
//   data" opens (the customer, else the project);
// - `panel`: the invoice panel of the chosen project for the entries `filter` leaves, its blockers
//   pointing at the billing data and the master data.
Json workspaceInvoicingView(const WorkspaceStore& store, const InvoicingViewInput& input,
                            const EntryFilter& filter);

} // namespace tallyhour
