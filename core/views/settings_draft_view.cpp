/*
 * Previews the settings dialog from values not yet saved. Each typed field overrides the stored
 * one, and the invoice index gives the lowest free number for the typed prefix. The draft is
 * checked in a fixed order, and the first failure becomes the single blocker key.
 */
#include "core/views/settings_draft_view.hpp"

#include "core/base/text.hpp"
#include "core/company/invoice_numbers.hpp"
#include "core/json/json_values.hpp"
#include "core/model/normalise.hpp"

namespace tallyhour {

Json settingsDraftView(const WorkspaceStore& store, const Json& company, const Json& settings,
                       const Json& customer)
{
  const WorkspaceState& state = store.state();
  const std::string prefix =
      textMember(company, "invoiceNumberPrefix").value_or(state.company.invoiceNumberPrefix);
  const auto typedNumber = company.find("nextInvoiceNumber");
  // A `nextInvoiceNumber` that is typed but not numeric falls back to the stored number, just as a
  // missing one does.
  const double requested =
      typedNumber != company.end()
          ? numericValue(*typedNumber).value_or(static_cast<double>(state.company.nextInvoiceNumber))
          : static_cast<double>(state.company.nextInvoiceNumber);

  const std::string from =
      textMember(settings, "timePickerMinTime").value_or(state.settings.timePickerMinTime);
  const std::string to = textMember(settings, "timePickerMaxTime").value_or(state.settings.timePickerMaxTime);
  Json blocker = nullptr;
  // The time range is checked first, so a bad range hides an empty customer name. The name is
  // checked only while a customer form object is sent, and a name of only spaces counts as empty.
  if (!timePickerRangeValid(from, to))
    blocker = "settings.errors.timeRange";
  else if (customer.is_object() && trim(textMember(customer, "name").value_or("")).empty())
    blocker = "settings.errors.customerName";

  // The free number is looked up for the typed prefix, so editing the prefix changes both the
  // minimum and the preview.
  const std::int64_t nextFree = store.invoiceIndex().nextFreeNumber(prefix);
  return Json{{"invoiceNumberPreview", previewInvoiceNumber(prefix, requested, nextFree)},
              {"minimumInvoiceNumber", nextFree},
              {"blocker", std::move(blocker)}};
}

} // namespace tallyhour
