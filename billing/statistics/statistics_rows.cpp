/*
 * Reads stored invoice JSON leniently into the values the evaluations use. Members that are
 * missing or of the wrong type fall back to none, empty or zero, and amounts become whole cents.
 */
#include "billing/statistics/statistics_rows.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "core/store/invoice_index.hpp"

namespace tallyhour {
namespace {

// Absent and non-string members both give none, while a present empty string stays an empty value.
std::optional<std::string> optionalText(const Json& record, std::string_view key)
{
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                     : std::nullopt;
}

} // namespace

Cents storedCents(const Json& invoice, std::string_view key)
{
  const auto found = invoice.find(key);
  // Non-numbers count as 0, and so do values centsOf cannot represent.
  if (found == invoice.end() || !found->is_number())
    return 0;
  return centsOf(found->get<double>()).value_or(0);
}

std::optional<Time> countedIssueDate(const Json& invoice)
{
  if (isCanceled(invoice))
    return std::nullopt;
  const auto issued = invoiceInteger(invoice, "issueDate");
  // A missing, zero or negative issue date means the invoice does not count.
  return issued && *issued > 0 ? issued : std::nullopt;
}

InvoiceRow invoiceRow(const I18n& i18n, const Json& invoice)
{
  InvoiceRow row;
  row.invoiceId = invoiceText(invoice, "id");
  row.number = invoiceText(invoice, "number");
  row.canceled = isCanceled(invoice);
  row.canceledAt = invoiceInteger(invoice, "canceledAt");
  row.projectId = optionalText(invoice, "projectId");
  row.projectName = invoiceText(invoice, "projectName");
  // An empty stored name is replaced by the unknown-project text, so rows always have a label.
  if (row.projectName.empty())
    row.projectName = i18n.t("timesheet.unknownProject");
  const auto customer = invoice.find("customer");
  // Customer members are read only from an object; anything else leaves both as none.
  if (customer != invoice.end() && customer->is_object()) {
    row.customerId = optionalText(*customer, "id");
    row.customerName = optionalText(*customer, "name");
  }
  const auto number = [&](std::string_view key) { return invoiceInteger(invoice, key).value_or(0); };
  row.issueDate = number("issueDate");
  row.serviceFrom = number("serviceFrom");
  row.serviceTo = number("serviceTo");
  row.totalDurationMs = number("totalDurationMs");
  row.billableMs = number("billableMs");
  row.netTotal = storedCents(invoice, "netTotal");
  row.vatAmount = storedCents(invoice, "vatAmount");
  row.grossTotal = storedCents(invoice, "grossTotal");
  return row;
}

} // namespace tallyhour
