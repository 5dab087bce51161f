/*
 * Builds the invoice overview list and its selected invoice from the store's invoice index.
 * invoiceOverviewView walks the index's issue order from its end and builds one row per invoice
 * with row, which formats number, customer, date and gross total and asks badges for the status
 * chips. It stops once the page limit is filled and a requested invoice has been reached, then
 * picks the selected invoice and embeds its document view.
 */
#include "billing/views/invoice_overview_view.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "billing/views/invoice_document_view.hpp"
#include "core/i18n/format.hpp"

namespace tallyhour {
namespace {

Json badges(const WorkspaceStore& store, const Json& invoice)
{
  const I18n& i18n = store.i18n();
  Json list = Json::array();
  const auto badge = [&](std::string_view kind, Json tooltip = nullptr) {
    list.push_back(Json{{"kind", kind},
                        {"text", i18n.t("invoices.status." + std::string(kind))},
                        {"tooltip", std::move(tooltip)}});
  };
  const bool canceled = isCanceled(invoice);
  const bool paid = isInvoicePaid(store, invoiceText(invoice, "id"));
  // Canceled takes precedence over paid, so at most one of the two appears; sent can stand beside
  // either.
  if (canceled)
    badge("canceled");
  else if (paid)
    badge("paid");
  if (isSent(invoice)) {
    badge(
        "sent",
        i18n.t("invoices.status.sentOn",
               {{"date", formatDateMedium(i18n.language(), invoiceInteger(invoice, "sentAt").value_or(0))}}));
  }
  // Issued appears only when no other badge applies.
  if (!canceled && !paid && !isSent(invoice))
    badge("issued");
  return list;
}

Json row(const WorkspaceStore& store, const Json& invoice)
{
  const I18n& i18n = store.i18n();
  const std::string id = invoiceText(invoice, "id");
  const auto customer = invoice.find("customer");
  const std::string customerName =
      customer != invoice.end() && customer->is_object() ? invoiceText(*customer, "name") : std::string();
  const auto gross = invoice.find("grossTotal");
  // The date is the issue date, else the creation time, else 0; a missing or non-numeric gross
  // total shows as 0 in the invoice's currency; a missing customer name shows the translated
  // placeholder.
  return Json{{"id", id},
              {"number", invoiceText(invoice, "number")},
              {"customer", customerName.empty() ? i18n.t("invoices.overview.noCustomer") : customerName},
              {"project", invoiceText(invoice, "projectName")},
              {"date", formatDateMedium(i18n.language(),
                                        invoiceInteger(invoice, "issueDate")
                                            .or_else([&] { return invoiceInteger(invoice, "createdAt"); })
                                            .value_or(0))},
              {"total", formatMoney(i18n.language(),
                                    gross != invoice.end() && gross->is_number() ? gross->get<double>() : 0,
                                    invoiceCurrency(invoice))},
              {"badges", badges(store, invoice)},
              {"canMarkSent", canMarkInvoiceSent(store, id)},
              {"canDelete", canDiscardInvoice(store, id)}};
}

} // namespace

Json invoiceOverviewView(const WorkspaceStore& store, std::int64_t limit,
                         const std::optional<std::string>& showId,
                         const std::optional<std::string>& currentId)
{
  const InvoiceList& invoices = store.state().invoices;
  const auto& order = store.invoiceIndex().byIssue();
  const auto shown = showId ? store.invoiceIndex().position(*showId) : std::nullopt;
  const auto current = currentId ? store.invoiceIndex().position(*currentId) : std::nullopt;
  Json rows = Json::array();
  bool shownReached = !shown;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // A limit below 1 counts as 1, and the limit stops the loop only after the shown invoice has
    // been added, so a requested invoice deep in the list lengthens the page.
    if (std::cmp_greater_equal(rows.size(), std::max<std::int64_t>(limit, 1)) && shownReached)
      break;
    rows.push_back(row(store, invoices[it->position]));
    // The or short-circuits, so shown is read only while it holds a position.
    shownReached = shownReached || it->position == *shown;
  }
  // Preference: the shown invoice, then the current one, then the last entry of the issue order,
  // which is the first row.
  const auto selectedPosition = shown           ? shown
                                : current       ? current
                                : order.empty() ? std::nullopt
                                                : std::optional(order.rbegin()->position);
  const Json* selected = selectedPosition ? &invoices[*selectedPosition] : nullptr;
  return Json{{"rows", std::move(rows)},
              {"total", order.size()},
              {"selectedId", selected ? Json(invoiceText(*selected, "id")) : Json(nullptr)},
              {"flash", shown.has_value()},
              {"document", selected ? invoiceDocumentView(store, *selected) : Json(nullptr)},
              {"empty", order.empty() ? Json(store.i18n().t("invoices.overview.empty")) : Json(nullptr)}};
}

} // namespace tallyhour
