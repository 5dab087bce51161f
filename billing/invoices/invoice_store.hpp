#pragma once

#include "billing/invoices/invoice_builder.hpp"
#include "billing/invoices/invoice_queries.hpp"
#include "core/store/store.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace tallyhour {

class StoreTransaction;

// The invoice operations on the workspace store: previewing, creating (which locks the billed
// entries and moves the number range on), cancelling, deleting the latest invoice and marking one
// as sent. Every operation checks first and changes nothing when it refuses; the changes go through
// the store's transactions, which keep its invoice index in step, and the plugin hooks
// `invoice:created` and `invoice:deleted` follow them. What they read is in invoice_queries.hpp.
class InvoiceStore {
public:
  explicit InvoiceStore(WorkspaceStore& store) : store_(store) {}

  [[nodiscard]] Result<Json> previewInvoice(std::string_view projectId, const EntryFilter& filter) const;
  [[nodiscard]] Result<Json> createInvoice(std::string_view projectId, const EntryFilter& filter);
  // Cancels: the entries are open again, the number stays used. An unknown id does nothing
  // (nullopt); a canceled invoice is refused.
  [[nodiscard]] Result<std::optional<Json>> deleteInvoice(std::string_view invoiceId);
  // Removes the deletion candidate for good when the user confirmed it was never used; its number
  // may be given again.
  [[nodiscard]] Result<Json> discardInvoice(std::string_view invoiceId, bool confirmedUnused);
  // Sets `sentAt` to `at` (default now) unless it is set already; there is no way back.
  [[nodiscard]] Result<Json> markInvoiceSent(std::string_view invoiceId, std::optional<Time> at);

private:
  // Opens the entries the invoice covered again.
  void releaseEntries(StoreTransaction& transaction, const Json& invoice);

  WorkspaceStore& store_;
};

} // namespace tallyhour
