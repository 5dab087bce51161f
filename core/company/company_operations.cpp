/*
 * Saves changes to the company profile and the app settings. Each change is merged onto the
 * current value's JSON and the result is normalised. It is written through a StoreTransaction only
 * when it differs from the stored value. Company changes need a capability for each field from
 * companyFieldCapabilities, and the next invoice number must stay at or above its range's next
 * free number. Both methods emit settings:changed even when nothing changed.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/company/invoice_numbers.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tallyhour {
namespace {

// The capability that lets a workspace change a field of the company profile; the settings
// sections that edit them are shown by the same capabilities.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> companyFieldCapabilities{{
    {"name", "company"},
    {"logo", "company"},
    {"address", "company"},
    {"email", "company"},
    {"phone", "company"},
    {"vatId", "tax"},
    {"smallBusiness", "tax"},
    {"vatRate", "tax"},
    {"bank", "invoicing"},
    {"iban", "invoicing"},
    {"bic", "invoicing"},
    {"paymentTermDays", "invoicing"},
    {"invoiceNumberPrefix", "invoicing"},
    {"nextInvoiceNumber", "invoicing"},
    {"invoiceInlineItemLimit", "invoicing"},
    {"currency", "invoicing"},
    {"roundingMode", "invoicing"},
}};

std::string_view companyFieldCapability(std::string_view field)
{
  // Fields missing from the table fall back to the company capability.
  const auto row = std::ranges::find(companyFieldCapabilities, field,
                                     &std::pair<std::string_view, std::string_view>::first);
  return row == companyFieldCapabilities.end() ? "company" : row->second;
}

} // namespace

Result<CompanyProfile> WorkspaceStore::saveCompany(const Json& changes)
{
  Json merged = toJson(state_.company);
  if (changes.is_object()) {
    for (const auto& [key, value] : changes.items()) {
      // A single missing capability rejects the whole change before anything is written.
      if (auto missing = missingCapability(companyFieldCapability(key)))
        return std::unexpected(*missing);
      merged[key] = value;
    }
  }
  CompanyProfile company = normaliseCompany(merged);
  // The floor uses the normalised prefix, so a change to both prefix and number is checked against
  // the new prefix's range.
  const std::int64_t minimum = invoiceIndex_.nextFreeNumber(company.invoiceNumberPrefix);
  if (company.nextInvoiceNumber < minimum) {
    return std::unexpected(error("invoiceNumberTooLow", {{"min", std::to_string(minimum)}}));
  }
  if (company != state_.company)
    StoreTransaction(*this).company() = company;
  emitHook("settings:changed", Json{{"company", toJson(company)}});
  return company;
}

AppSettings WorkspaceStore::saveSettings(const Json& changes)
{
  Json merged = toJson(state_.settings);
  if (changes.is_object()) {
    for (const auto& [key, value] : changes.items())
      merged[key] = value;
  }
  // Unlike saveCompany, no key is checked against a capability.
  AppSettings settings = normaliseSettings(merged);
  if (settings != state_.settings)
    StoreTransaction(*this).settings() = settings;
  emitHook("settings:changed", Json{{"settings", toJson(settings)}});
  return settings;
}

} // namespace tallyhour
