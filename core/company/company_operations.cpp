#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/company/invoice_numbers.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

namespace tallyhour {

Result<CompanyProfile> WorkspaceStore::saveCompany(const Json& changes)
{
  Json merged = toJson(state_.company);
  if (changes.is_object()) {
    for (const auto& [key, value] : changes.items())
      merged[key] = value;
  }
  CompanyProfile company = normaliseCompany(merged);
  const std::int64_t minimum = nextFreeInvoiceNumber(state_.invoices, company.invoiceNumberPrefix);
  if (company.nextInvoiceNumber < minimum) {
    return std::unexpected(error("invoiceNumberTooLow", {{"min", std::to_string(minimum)}}));
  }
  if (company != state_.company)
    StoreTransaction(*this).company() = company;
  return company;
}

AppSettings WorkspaceStore::saveSettings(const Json& changes)
{
  Json merged = toJson(state_.settings);
  if (changes.is_object()) {
    for (const auto& [key, value] : changes.items())
      merged[key] = value;
  }
  AppSettings settings = normaliseSettings(merged);
  if (settings != state_.settings)
    StoreTransaction(*this).settings() = settings;
  return settings;
}

} // namespace tallyhour
