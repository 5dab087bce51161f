#pragma once

#include "billing/einvoice/einvoice_model.hpp"
#include "core/i18n/i18n.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

// The local plausibility check of an e-invoice: missing mandatory data and inconsistent totals, as
// issue codes in a fixed order. Every issue is an error.
struct EInvoiceCheck {
  std::vector<std::string_view> issues;

  bool valid() const { return issues.empty(); }
  bool operator==(const EInvoiceCheck&) const = default;
};

// Without a model the only issue is NO_MODEL.
EInvoiceCheck checkEInvoice(const EInvoiceModel* model);

// { valid, issues: [{code, severity, message}] } with the messages in the user's language.
Json toJson(const EInvoiceCheck& check, const I18n& i18n);
// "All mandatory fields present, …" or "{count} item(s) open. …".
std::string checkSummary(const EInvoiceCheck& check, const I18n& i18n);

} // namespace tallyhour
