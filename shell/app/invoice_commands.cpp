// Invoices: the panel beside the timer, the overview, the preview window and the invoice operations.

#include "billing/invoice_document/invoice_pdf.hpp"
#include "billing/invoices/invoice_store.hpp"
#include "billing/invoices/tag_filter.hpp"
#include "billing/views/invoice_document_view.hpp"
#include "billing/views/invoice_overview_view.hpp"
#include "billing/views/invoice_panel_view.hpp"
#include "billing/views/workspace_invoicing_view.hpp"
#include "core/base/base64.hpp"
#include "core/base/log.hpp"
#include "core/store/invoice_index.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {
namespace {

// The entries of the project's next invoice: the selection scope the page sends (absent means none)
// and the global tag filter.
EntryFilter entryFilter(AppContext& app, std::string_view projectId, const std::optional<Json>& entryIds)
{
  return invoiceEntryFilter(app.store(), app.plugins(), projectId, entryIds.value_or(Json()));
}

Reply made(AppContext& app, const Result<Json>& invoice, Json notice)
{
  if (!invoice)
    return refusal(invoice.error());
  return Reply::success(Json{{"invoice", *invoice},
                             {"document", invoiceDocumentView(app.store(), *invoice)},
                             {"notice", std::move(notice)}});
}

Reply notice(const Error* error, std::string text)
{
  if (error)
    return refusal(*error);
  return Reply::success(Json{{"notice", std::move(text)}});
}

} // namespace

Reply handle(AppContext& app, const c::QueryInvoicePanel& command)
{
  const Project* project = app.store().selectedProject();
  return Reply::success(invoicePanelView(app.store(), project,
                                         entryFilter(app, project ? project->id : "", command.entryIds),
                                         InvoicePanelPlace::besideTimer));
}

Reply handle(AppContext& app, const c::QueryWorkspaceInvoicing& command)
{
  return Reply::success(
      workspaceInvoicingView(app.store(), {command.projectId, command.rateDraft},
                             entryFilter(app, command.projectId.value_or(""), std::nullopt)));
}

Reply handle(AppContext& app, const c::QueryInvoiceOverview& command)
{
  return Reply::success(invoiceOverviewView(app.store(), command.limit.value_or(invoiceOverviewPage),
                                            command.showId, command.currentId));
}

Reply handle(AppContext& app, const c::QueryInvoiceDocument& command)
{
  const Json* invoice = findInvoice(app.store(), command.invoiceId);
  if (!invoice)
    return refusal(invoiceError(app.store(), "invoiceNotFound"));
  return Reply::success(invoiceDocumentView(app.store(), *invoice));
}

Reply handle(AppContext& app, const c::CorePreviewInvoice& command)
{
  return made(app,
              InvoiceStore(app.store())
                  .previewInvoice(command.projectId, entryFilter(app, command.projectId, command.entryIds)),
              nullptr);
}

Reply handle(AppContext& app, const c::CoreCreateInvoice& command)
{
  const auto invoice =
      InvoiceStore(app.store())
          .createInvoice(command.projectId, entryFilter(app, command.projectId, command.entryIds));
  if (!invoice)
    return refusal(invoice.error());
  return made(
      app, invoice,
      app.i18n().t("invoices.notices.created", {{"number", (*invoice)["number"].get<std::string>()}}));
}

Reply handle(AppContext& app, const c::CoreDeleteInvoice& command)
{
  const auto canceled = InvoiceStore(app.store()).deleteInvoice(command.invoiceId);
  // Cancelling an unknown invoice changes nothing; the page hears so instead of a success.
  if (canceled && !canceled->has_value())
    return refusal(invoiceError(app.store(), "invoiceNotFound"));
  return notice(canceled ? nullptr : &canceled.error(), app.i18n().t("invoices.notices.canceled"));
}

Reply handle(AppContext& app, const c::CoreDiscardInvoice& command)
{
  const auto removed = InvoiceStore(app.store()).discardInvoice(command.invoiceId, command.confirmedUnused);
  return notice(removed ? nullptr : &removed.error(), app.i18n().t("invoices.notices.discarded"));
}

Reply handle(AppContext& app, const c::CoreMarkInvoiceSent& command)
{
  const auto sent = InvoiceStore(app.store()).markInvoiceSent(command.invoiceId, std::nullopt);
  return notice(sent ? nullptr : &sent.error(), app.i18n().t("invoices.notices.markedSent"));
}

// The invoice's PDF, built on a worker from the snapshot of the last change: a stored invoice by its
// id, a preview from the record the page was given, which exists nowhere else. A download needs the
// IBAN the current company's bank details give the invoice.
Reply handle(AppContext& app, const c::QueryInvoicePdf& command)
{
  const auto snapshot = app.snapshot();
  if (!snapshot)
    return refusal(Error{"storage-not-initialized", "Storage has not been initialised", {}});
  const I18n i18n(snapshot->language);
  const Json* invoice = nullptr;
  if (command.preview && command.preview->is_object() && command.preview->value("preview", false))
    invoice = &*command.preview;
  for (auto it = snapshot->state.invoices.begin(); !invoice && it != snapshot->state.invoices.end(); ++it) {
    if (invoiceText(*it, "id") == command.invoiceId)
      invoice = &*it;
  }
  if (!invoice)
    return refusal(Error{"invoiceNotFound", i18n.t("invoices.errors.invoiceNotFound"), {}});
  const InvoiceDocumentValues values = invoiceDocumentValues(*invoice, snapshot->state.company, i18n);
  // A download goes to the customer, who needs an account to pay to; printing is for checking too.
  if (command.download.value_or(false) && values.iban.empty())
    return refusal(Error{"ibanMissing", i18n.t("invoiceDocument.ibanMissing"), {}});
  const auto bytes = buildInvoicePdf(values, i18n);
  if (!bytes) {
    logFailure("The invoice PDF could not be built", bytes.error());
    return refusal(Error{"pdfFailed", i18n.t("invoiceDocument.pdfFailed"), {}});
  }
  return Reply::success(
      Json{{"fileName", invoiceFileName(*invoice, i18n)}, {"contentBase64", encodeBase64(*bytes)}});
}

} // namespace tallyhour::shell
