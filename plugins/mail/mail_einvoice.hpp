#pragma once

#include "billing/einvoice/einvoice_check.hpp"
#include "billing/einvoice/einvoice_model.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"

#include <optional>
#include <string_view>

// The invoice's XRechnung as an invoice mail carries it. Mail meets the e-invoice only here and only
// through its model builder, check, writer and file name; the e-invoice plugin itself is asked for
// nothing but its settings.
namespace tallyhour::mail {

inline constexpr std::string_view eInvoicePluginId = "tallyhour.e-invoice";

struct InvoiceXml {
  EInvoiceModel model;
  EInvoiceCheck check;
};

// While the e-invoice plugin is on: the invoice's model, built from the invoice, that plugin's
// settings and the company and customers as they are now, with its check. Without it, none.
std::optional<InvoiceXml> invoiceXmlOf(const Json& invoice, bool eInvoiceOn, const WorkspaceState& state,
                                       const I18n& i18n);

// The composer's XML row: `offered` (shown at all), `valid` (ticked at first; else disabled) and the
// remark beside a disabled row.
Json xmlRowView(const std::optional<InvoiceXml>& xml, const I18n& i18n);

// {filename, contentType, contentBase64} of the written XML.
Json xmlAttachment(const EInvoiceModel& model);

} // namespace tallyhour::mail
