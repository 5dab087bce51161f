#include "billing/views/invoice_document_view.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "core/i18n/format.hpp"
#include "core/store/invoice_index.hpp"

namespace tallyhour {
namespace {

double numberOf(const Json& object, std::string_view key)
{
  const auto member = object.find(key);
  return member != object.end() && member->is_number() ? member->get<double>() : 0;
}

} // namespace

Json invoiceDocumentView(const WorkspaceStore& store, const Json& invoice)
{
  const I18n& i18n = store.i18n();
  const Language language = i18n.language();
  const Currency currency = invoiceCurrency(invoice);
  const auto money = [&](std::string_view key) {
    return formatMoney(language, numberOf(invoice, key), currency);
  };
  Json lines = Json::array();
  if (const auto items = invoice.find("lineItems"); items != invoice.end() && items->is_array()) {
    for (const Json& item : *items) {
      if (!item.is_object())
        continue;
      const std::string activity = invoiceText(item, "activityName");
      lines.push_back(Json{{"date", formatDateMedium(language, invoiceInteger(item, "date").value_or(0))},
                           {"description", invoiceText(item, "description")},
                           {"activity", activity.empty() ? i18n.t("invoices.noActivity") : activity},
                           {"hours", formatHours(language, invoiceInteger(item, "durationMs").value_or(0))}});
    }
  }
  const auto customer = invoice.find("customer");
  const bool smallBusiness = invoice.value("smallBusiness", false);
  return Json{
      {"id", invoiceText(invoice, "id")},
      {"title", i18n.t("invoices.preview.title", {{"number", invoiceText(invoice, "number")}})},
      {"draft", invoice.value("preview", false)},
      {"customer", customer != invoice.end() && customer->is_object() ? invoiceText(*customer, "name") : ""},
      {"project", invoiceText(invoice, "projectName")},
      {"issueDate", formatDateMedium(language, invoiceInteger(invoice, "issueDate").value_or(0))},
      {"billed", formatHours(language, invoiceInteger(invoice, "billableMs").value_or(0))},
      {"lines", std::move(lines)},
      {"net", money("netTotal")},
      {"vatLabel",
       smallBusiness ? Json(nullptr)
                     : Json(i18n.t("invoices.preview.vat",
                                   {{"rate", formatNumber(language, numberOf(invoice, "vatRate"), 0, 2)}}))},
      {"vat", money("vatAmount")},
      {"gross", money("grossTotal")}};
}

} // namespace tallyhour
