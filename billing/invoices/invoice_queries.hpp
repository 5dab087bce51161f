#pragma once

#include "core/calendar/local_date.hpp"
#include "core/store/store.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace tallyhour {

// What the invoice operations and views read of the invoices, from the store's invoice index.

// Why an invoice may not be deleted (it can still be canceled).
enum class DiscardBlocker { notLatest, sent, paid, reminder };
std::string_view name(DiscardBlocker blocker);

const Json* findInvoice(const WorkspaceStore& store, std::string_view invoiceId);
// Only the deletion candidate (the latest invoice's range, its highest number) may be deleted, and
// only while it is neither sent, paid nor dunned.
std::optional<DiscardBlocker> getInvoiceDiscardBlocker(const WorkspaceStore& store,
                                                       std::string_view invoiceId);
bool canDiscardInvoice(const WorkspaceStore& store, std::string_view invoiceId);
// The dunning record of the invoice has a payment date (a number; a record is read as the dunning
// plugin reads it).
bool isInvoicePaid(const WorkspaceStore& store, std::string_view invoiceId);
// The invoice exists and has no `sentAt`.
bool canMarkInvoiceSent(const WorkspaceStore& store, std::string_view invoiceId);
// The project's invoices, newest issue date first.
std::vector<const Json*> getProjectInvoices(const WorkspaceStore& store, std::string_view projectId);
// The status shown to the user, first match wins: `canceled`, `paid` (dunning record), `sent`, `issued`.
std::string_view invoiceStatus(const WorkspaceStore& store, const Json& invoice);

bool isCanceled(const Json& invoice);
// The local calendar day the invoice falls due: the day of its issue date plus the payment term
// (whole days, at least 0); none without a numeric issue date.
std::optional<LocalDate> invoiceDueDay(const Json& invoice);
// The currency of the invoice's company copy.
Currency invoiceCurrency(const Json& invoice);
bool isSent(const Json& invoice);

} // namespace tallyhour
