/*
 * Turns stored invoices and e-invoice models into the JSON the e-invoice panel shows, with every
 * text localised through I18n. eInvoiceModelOf finds the invoice's customer and has
 * buildEInvoiceModel complete the model. eInvoiceExportView builds and checks a model for every
 * stored invoice to fill its rows, and adds a detail for one selected invoice. eInvoiceReadView
 * reads a received file with readEInvoice and renders it through the same document and check
 * views, so exported and received invoices share one shape.
 */
#include "billing/einvoice/einvoice_view.hpp"

#include "billing/einvoice/einvoice_reader.hpp"
#include "billing/einvoice/einvoice_writer.hpp"
#include "billing/invoices/invoice_queries.hpp"
#include "core/base/text.hpp"
#include "core/i18n/format.hpp"
#include "core/model/serialise.hpp"
#include "core/store/invoice_index.hpp"

#include <algorithm>
#include <vector>

namespace tallyhour {
namespace {

std::string moneyIn(const I18n& i18n, Cents cents, const std::string& currency)
{
  // EUR, USD and an empty currency get full money formatting, the empty one as EUR.
  if (currency == "EUR" || currency == "USD" || currency.empty())
    return formatMoneyDecimal(i18n.language(), centsText(cents),
                              currency == "USD" ? Currency::USD : Currency::EUR);
  // Any other code is shown as a two-decimal number followed by the code, such as "12,50 CHF" in a
  // language with a decimal comma.
  return formatNumber(i18n.language(), amountOf(cents), 2, 2) + " " + currency;
}

std::string percentText(const I18n& i18n, Percent rate)
{
  // Between zero and two decimals, so a whole rate shows without a fraction.
  return formatNumber(i18n.language(), amountOf(rate), 0, 2) + " %";
}

std::string dateOrText(const I18n& i18n, const std::optional<Time>& at, const std::string& text)
{
  // A date that did not parse is shown as the raw text from the file.
  return at ? formatDateMedium(i18n.language(), *at) : text;
}

Json partyView(const EInvoiceParty& party, const I18n& i18n)
{
  // Trimming keeps a lone postal code or city free of a stray space; the country is joined with a
  // middle dot only after a non-empty place, so a party with only a country code shows just that
  // code.
  std::string place = trim(party.address.postalCode + " " + party.address.city);
  if (!party.address.countryCode.empty())
    place += (place.empty() ? "" : " \u00b7 ") + party.address.countryCode;
  return Json{{"name", party.name},
              {"street", party.address.street},
              {"place", place},
              {"vatId", party.vatId.empty() ? "" : i18n.t("eInvoice.vatId") + ": " + party.vatId},
              {"email", party.email},
              {"phone", party.phone}};
}

// A text of the invoice's customer copy.
std::string customerText(const Json& invoice, std::string_view key)
{
  // An absent or non-object customer gives empty text.
  const auto customer = invoice.find("customer");
  return customer != invoice.end() && customer->is_object() ? invoiceText(*customer, key) : std::string();
}

std::string customerName(const Json& invoice)
{
  return trim(customerText(invoice, "name"));
}

std::string customerId(const Json& invoice)
{
  return customerText(invoice, "id");
}

Cents grossCents(const Json& invoice)
{
  const auto gross = invoice.find("grossTotal");
  // A missing or non-numeric gross total counts as 0.
  return gross != invoice.end() && gross->is_number() ? centsOf(gross->get<double>()).value_or(0) : 0;
}

std::string statusText(const Json& invoice, const I18n& i18n)
{
  // Cancellation outranks sending, so a canceled invoice that was sent shows as canceled.
  if (isCanceled(invoice))
    return i18n.t("eInvoice.statusCanceled");
  return i18n.t(isSent(invoice) ? "eInvoice.statusSent" : "eInvoice.statusIssued");
}

// "Sender: Email · Recipient: Customer number", or empty when nothing was completed.
std::string completedFields(const EInvoiceModel& model, const I18n& i18n)
{
  // One part per side that has completed fields, each field name translated through an
  // "eInvoice.field." key; a side with none is left out.
  std::vector<std::string> parts;
  for (const auto& [label, fields] : {std::pair{"eInvoice.sender", &model.sellerLiveFilled},
                                      std::pair{"eInvoice.recipient", &model.buyerLiveFilled}}) {
    if (fields->empty())
      continue;
    std::string part = i18n.t(label) + ": ";
    for (std::size_t i = 0; i < fields->size(); ++i)
      part += (i == 0 ? "" : ", ") + i18n.t("eInvoice.field." + (*fields)[i]);
    parts.push_back(std::move(part));
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i)
    joined += (i == 0 ? "" : " \u00b7 ") + parts[i];
  return joined;
}

} // namespace

const Json* invoiceByNumber(const WorkspaceState& state, std::string_view number)
{
  // Both the wanted number and each stored number are trimmed; the first match wins, and the
  // pointer stays valid only while state.invoices is not changed.
  const std::string wanted = trim(number);
  for (const Json& invoice : state.invoices) {
    if (trim(invoiceText(invoice, "number")) == wanted)
      return &invoice;
  }
  return nullptr;
}

EInvoiceModel eInvoiceModelOf(const Json& invoice, const EInvoiceSettings& settings,
                              const WorkspaceState& state, const I18n& i18n)
{
  // An invoice without a customer id matches no customer and gets an empty customer object.
  const std::string id = customerId(invoice);
  Json customer = Json::object();
  for (const Customer& candidate : state.customers) {
    if (!id.empty() && candidate.id == id) {
      customer = toJson(candidate);
      break;
    }
  }
  return buildEInvoiceModel(invoice, settings, toJson(state.company), customer,
                            i18n.t("invoices.noActivity"));
}

EInvoiceModel eInvoiceModelOf(const Json& invoice, const EInvoiceSettings& settings, const Json& company,
                              const Json& customers, const I18n& i18n)
{
  // Same lookup as above over raw JSON; a customers value that is not an array, or entries that
  // are not objects, are skipped.
  const std::string id = customerId(invoice);
  Json customer = Json::object();
  if (customers.is_array()) {
    for (const Json& candidate : customers) {
      if (!id.empty() && candidate.is_object() && invoiceText(candidate, "id") == id) {
        customer = candidate;
        break;
      }
    }
  }
  return buildEInvoiceModel(invoice, settings, company, customer, i18n.t("invoices.noActivity"));
}

Json eInvoiceCheckView(const EInvoiceCheck& check, const I18n& i18n)
{
  // The check's own JSON, extended with a summary and the disclaimer.
  Json view = toJson(check, i18n);
  view["summary"] = checkSummary(check, i18n);
  view["disclaimer"] = i18n.t("eInvoice.disclaimer");
  return view;
}

Json eInvoiceDocumentView(const EInvoiceModel& model, const I18n& i18n)
{
  const auto money = [&](Cents cents) { return moneyIn(i18n, cents, model.currency); };
  Json lines = Json::array();
  for (const EInvoiceLine& line : model.lines) {
    // The unit code "HUR" is replaced by the translated hour unit; any other code is shown as it
    // stands.
    const std::string unit = line.unitCode == "HUR" ? i18n.t("eInvoice.hourUnit") : line.unitCode;
    // Quantities are held in ten-thousandths and shown with up to four decimals; the line rate is
    // shown without decimals.
    lines.push_back(Json{
        {"id", line.id},
        {"description", line.name},
        {"quantity",
         trim(formatNumber(i18n.language(), static_cast<double>(line.quantity) / 10000, 0, 4) + " " + unit)},
        {"unitPrice", money(line.netPrice)},
        {"vat",
         line.vatCategory + " \u00b7 " + formatNumber(i18n.language(), amountOf(line.vatRate), 0, 0) + " %"},
        {"net", money(line.lineNetAmount)}});
  }
  // The first tax supplies both the single rate for the label and the exemption reason.
  const EInvoiceTax* tax = model.taxes.empty() ? nullptr : &model.taxes.front();
  const bool oneRate = model.taxes.size() == 1;
  std::string vatLabel = i18n.t("eInvoice.vat");
  // The rate is appended only for exactly one tax entry outside small-business mode, so mixed
  // rates show a bare VAT label.
  if (oneRate && !model.smallBusiness)
    vatLabel += " (" + percentText(i18n, tax->rate) + ")";
  // The exemption reason is filled only in small-business mode.
  return Json{{"number", model.invoiceNumber},
              {"issueDate", dateOrText(i18n, model.issueDate, model.issueDateText)},
              {"dueDate", dateOrText(i18n, model.dueDate, model.dueDateText)},
              {"currency", model.currency},
              {"buyerReference", model.buyerReference},
              {"seller", partyView(model.seller, i18n)},
              {"buyer", partyView(model.buyer, i18n)},
              {"lines", std::move(lines)},
              {"net", money(model.totals.taxExclusiveAmount)},
              {"vatLabel", vatLabel},
              {"vat", money(model.totals.taxAmount)},
              {"due", money(model.totals.payableAmount)},
              {"exemptionReason", model.smallBusiness && tax != nullptr ? tax->exemptionReason : ""}};
}

Json eInvoiceExportView(const WorkspaceState& state, const EInvoiceSettings& settings,
                        std::string_view selectedId, const I18n& i18n)
{
  // Entries that are not JSON objects are skipped and get no row.
  std::vector<const Json*> invoices;
  for (const Json& invoice : state.invoices) {
    if (invoice.is_object())
      invoices.push_back(&invoice);
  }
  // Newest issue date first; among equal dates the later one in the list.
  std::ranges::stable_sort(invoices, [](const Json* a, const Json* b) {
    // A missing issue date counts as 0 and so sorts last.
    return invoiceInteger(*a, "issueDate").value_or(0) > invoiceInteger(*b, "issueDate").value_or(0);
  });

  Json rows = Json::array();
  const Json* selected = nullptr;
  Json detail = nullptr;
  Json headerStatus = nullptr;
  for (const Json* invoice : invoices) {
    // Each row needs a full model and check, so building this view costs one model build and check
    // per invoice.
    const EInvoiceModel model = eInvoiceModelOf(*invoice, settings, state, i18n);
    const EInvoiceCheck check = checkEInvoice(&model);
    const std::string id = invoiceText(*invoice, "id");
    const std::string customer = customerName(*invoice);
    const auto issued = invoiceInteger(*invoice, "issueDate");
    rows.push_back(
        Json{{"id", id},
             {"number", invoiceText(*invoice, "number")},
             {"customer", customer.empty() ? i18n.t("eInvoice.noCustomer") : customer},
             {"date", issued ? formatDateMedium(i18n.language(), *issued) : ""},
             {"amount", moneyIn(i18n, grossCents(*invoice), model.currency)},
             {"status", statusText(*invoice, i18n)},
             {"ready", check.valid()},
             {"xrechnung", check.valid()
                               ? i18n.t("eInvoice.ready")
                               : i18n.t("eInvoice.open", {{"count", std::to_string(check.issues.size())}})}});
    // With no selectedId the first row, which is the newest, is chosen; otherwise the first row
    // whose id matches. An id that matches no row leaves the selection and detail null.
    const bool chosen = selectedId.empty() ? selected == nullptr : id == selectedId;
    if (!chosen || selected != nullptr)
      continue;
    selected = invoice;
    headerStatus = check.valid()
                       ? i18n.t("eInvoice.readyToExport")
                       : i18n.t("eInvoice.itemsOpen", {{"count", std::to_string(check.issues.size())}});
    const std::string completed = completedFields(model, i18n);
    const std::string buyerId = customerId(*invoice);
    const auto storedBuyer = settings.buyerAddresses.find(buyerId);
    // The address parsed from the invoice's customer copy is combined through overlaid with the
    // address stored for that buyer id, if any; with an empty buyer id an empty address is used.
    const EInvoiceAddress recipient =
        overlaid(parseAddress(customerText(*invoice, "address")),
                 storedBuyer != settings.buyerAddresses.end() && !buyerId.empty() ? storedBuyer->second
                                                                                  : EInvoiceAddress{});
    detail = Json{
        {"invoiceId", id},
        {"number", model.invoiceNumber},
        {"valid", check.valid()},
        {"check", eInvoiceCheckView(check, i18n)},
        {"document", eInvoiceDocumentView(model, i18n)},
        {"fileName", eInvoiceFileName(model.invoiceNumber)},
        {"completed",
         completed.empty() ? Json(nullptr) : Json(i18n.t("eInvoice.completed", {{"fields", completed}}))},
        {"recipient",
         Json{{"customerId", buyerId.empty() ? Json(nullptr) : Json(buyerId)},
              {"title", i18n.t("eInvoice.recipient") + (customer.empty() ? "" : " \u2013 " + customer)},
              {"address", toJson(recipient)}}},
        {"sender",
         Json{{"title", i18n.t("eInvoice.sender")},
              {"address", toJson(overlaid(parseAddress(state.company.address), settings.sellerAddress))}}}};
  }
  // emptyText is set only when no object invoice exists; otherwise it is null.
  return Json{{"rows", std::move(rows)},
              {"emptyText", invoices.empty() ? Json(i18n.t("eInvoice.noInvoices")) : Json(nullptr)},
              {"selectedId", selected != nullptr ? Json(invoiceText(*selected, "id")) : Json(nullptr)},
              {"headerStatus", std::move(headerStatus)},
              {"detail", std::move(detail)}};
}

Json eInvoiceReadView(std::string_view text, const I18n& i18n)
{
  const auto read = readEInvoice(text);
  // A failed read keeps the same keys as a success, with nulls, so the panel reads one shape
  // either way.
  if (!read)
    return Json{{"ok", false},
                {"format", "unknown"},
                {"formatLabel", nullptr},
                {"error", read.error().code},
                {"errorMessage", i18n.t("eInvoice.error." + read.error().code)},
                {"document", nullptr},
                {"check", nullptr}};
  // A model without a format is labelled as UBL.
  const EInvoiceFormat format = read->format.value_or(EInvoiceFormat::ubl);
  return Json{
      {"ok", true},
      {"format", name(format)},
      {"formatLabel", i18n.t(format == EInvoiceFormat::ubl ? "eInvoice.formatUbl" : "eInvoice.formatCii")},
      {"error", nullptr},
      {"errorMessage", nullptr},
      {"document", eInvoiceDocumentView(*read, i18n)},
      {"check", eInvoiceCheckView(checkEInvoice(&*read), i18n)}};
}

} // namespace tallyhour
