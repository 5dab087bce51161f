#pragma once

#include "core/store/store.hpp"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// Narrows the entries of the next invoice: it keeps an entry when (no tag filter is active, or the
// entry matches it) and (no selection is set, or the entry is selected).
struct EntryFilter {
  std::function<bool(const TimeEntry&)> tags;
  std::optional<std::set<std::string, std::less<>>> selection;

  bool active() const { return tags || selection; }
  bool keeps(const TimeEntry& entry) const;
};

// The selection scope as pages and plugins send it: a list of entry ids, or anything else (absent,
// null) for no selection.
EntryFilter selectionFilter(const Json& entryIds);

// A project's entries that no invoice covers, by start time; the billable ones only on request.
enum class OpenEntries { all, billable };
std::vector<const TimeEntry*> openEntries(const WorkspaceStore& store, std::string_view projectId,
                                          OpenEntries which);

enum class InvoiceKind { preview, issued };

// The invoice record the project's open billable entries (narrowed by `filter`) make now, with the
// next number of the company's range: the record a creation stores, or a preview (`preview` true,
// its own id, status `draft`). Refuses a missing project, company name or address, rate, customer
// or entry with the invoice error of the case. Changes nothing.
[[nodiscard]] Result<Json> buildInvoice(const WorkspaceStore& store, std::string_view projectId,
                                        const EntryFilter& filter, InvoiceKind kind);

// The refusal of an invoice operation, with its text from the invoice messages.
Error invoiceError(const WorkspaceStore& store, std::string_view code);

} // namespace tallyhour
