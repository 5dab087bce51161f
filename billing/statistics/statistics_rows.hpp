#pragma once

#include "billing/money/money.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"

#include <optional>
#include <string>

namespace tallyhour {

// One invoice as the evaluations read it: its stored members, each read leniently. A number that is
// missing or not finite counts as 0; amounts are whole cents. (Time entries are read as the
// timesheet's entry rows, core/timesheet/entry_row.hpp.)
struct InvoiceRow {
  std::string invoiceId;
  std::string number;
  bool canceled = false; // a canceled invoice never counts
  std::optional<Time> canceledAt;
  std::optional<std::string> projectId;
  std::string projectName;
  // From the invoice's copy of its customer.
  std::optional<std::string> customerId;
  std::optional<std::string> customerName;
  Time issueDate = 0;
  Time serviceFrom = 0;
  Time serviceTo = 0;
  Time totalDurationMs = 0;
  Time billableMs = 0;
  Cents netTotal = 0;
  Cents vatAmount = 0;
  Cents grossTotal = 0;

  bool operator==(const InvoiceRow&) const = default;
};

InvoiceRow invoiceRow(const I18n& i18n, const Json& invoice);

// The issue date of an invoice that counts in the evaluations: not canceled and issued at a positive
// instant; none otherwise.
std::optional<Time> countedIssueDate(const Json& invoice);

// A stored amount in whole cents; 0 when it is missing, not a number or beyond any amount.
Cents storedCents(const Json& invoice, std::string_view key);

} // namespace tallyhour
