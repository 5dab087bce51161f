/*
 * Builds the XRechnung data an invoice mail may carry. invoiceXmlOf makes the e-invoice model and
 * its check from the invoice and the e-invoice plugin's stored settings. xmlRowView turns that
 * result into the composer's row state, and xmlAttachment writes the model into a base64
 * attachment.
 */
#include "plugins/mail/mail_einvoice.hpp"

#include "billing/einvoice/einvoice_view.hpp"
#include "billing/einvoice/einvoice_writer.hpp"
#include "core/base/base64.hpp"

namespace tallyhour::mail {

std::optional<InvoiceXml> invoiceXmlOf(const Json& invoice, bool eInvoiceOn, const WorkspaceState& state,
                                       const I18n& i18n)
{
  if (!eInvoiceOn)
    return std::nullopt;
  const Json& all = *state.plugins.settings;
  const auto stored = all.find(eInvoicePluginId);
  // A workspace without that plugin's settings record reads from an empty object.
  const EInvoiceSettings settings = readEInvoiceSettings(stored == all.end() ? Json::object() : *stored);
  InvoiceXml xml{.model = eInvoiceModelOf(invoice, settings, state, i18n), .check = {}};
  xml.check = checkEInvoice(&xml.model);
  return xml;
}

Json xmlRowView(const std::optional<InvoiceXml>& xml, const I18n& i18n)
{
  const bool valid = xml && xml->check.valid();
  return {{"offered", xml.has_value()},
          {"valid", valid},
          {"remark", xml && !valid ? i18n.t("mail.xmlMissing") : std::string()}};
}

Json xmlAttachment(const EInvoiceModel& model)
{
  return {{"filename", eInvoiceFileName(model.invoiceNumber)},
          {"contentType", "application/xml"},
          {"contentBase64", encodeBase64(writeEInvoiceXml(model))}};
}

} // namespace tallyhour::mail
