/*
 * Answers the e-invoice panel's queries and actions from the workspace state. They cover the
 * export view, storing the seller's or a customer's address, downloading one invoice's XRechnung
 * and reading pasted e-invoice content. Each handler passes the work to the plugin's or the view's
 * functions, and the actions with no result return null Json.
 */
#include "billing/einvoice/einvoice_view.hpp"
#include "core/store/invoice_index.hpp"
#include "plugins/e-invoice/commands.generated.hpp"
#include "plugins/e-invoice/einvoice_plugin.hpp"

// The e-invoice panel's commands, declared in commands.json beside this file.
namespace tallyhour::e_invoice {

Result<Json> commands::handle(PluginCommandContext& context, const QueryEInvoiceExport& command)
{
  // A missing invoice id is passed on as an empty string, so the view is built with no invoice
  // chosen.
  return eInvoiceExportView(context.state(), storedSettings(context.state()), command.invoiceId.value_or(""),
                            context.i18n);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreSaveEInvoiceAddress& command)
{
  if (command.party != "seller" && command.party != "buyer")
    return fail("invalidParty", "The party is seller or buyer");
  if (command.party == "buyer" && command.customerId.value_or("").empty())
    return fail("customerRequired", "A customer's address needs the customer's id");
  // The customer id is dereferenced only for the buyer, and the check above has already made sure
  // it is present and non-empty there; the seller passes nullptr.
  TRY(storeAddress(context.api, context.state(), command.party == "buyer" ? &*command.customerId : nullptr,
                   command.address));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDownloadEInvoice& command)
{
  const WorkspaceState& state = context.state();
  // The first invoice whose id matches is used, and the settings are read only once it is found.
  for (const Json& invoice : state.invoices) {
    if (invoiceText(invoice, "id") != command.invoiceId)
      continue;
    const EInvoiceModel model = eInvoiceModelOf(invoice, storedSettings(state), state, context.i18n);
    const auto download = TRY(downloadEInvoice(context.api, invoice, model));
    return Json{{"fileName", download.fileName}, {"path", download.path}};
  }
  return fail("invoiceNotFound", context.i18n.t("eInvoice.invoiceMissing"));
}

Result<Json> commands::handle(const I18n& i18n, const QueryReadEInvoice& command)
{
  return eInvoiceReadView(command.content, i18n);
}

} // namespace tallyhour::e_invoice
