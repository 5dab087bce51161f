#pragma once

#include "billing/document/document_canvas.hpp"
#include "billing/invoice_document/invoice_document_values.hpp"

#include <string>

namespace tallyhour {

// The invoice as a PDF: letterhead, address and meta block, title, service groups, the detailed
// timesheet on the first page or, beyond the inline limit, a service summary with the timesheet on
// pages of its own, the totals (on a page of their own when they do not fit), and the page footers.
[[nodiscard]] Result<std::string>
buildInvoicePdf(const InvoiceDocumentValues& values, const I18n& i18n,
                const document::FontFiles& fonts = document::embeddedFontFiles());

// The record the mail plugin attaches: `filename`, `contentType` "application/pdf", `contentBase64`.
[[nodiscard]] Result<Json> invoiceMailAttachment(const Json& invoice, const CompanyProfile& current,
                                                 const I18n& i18n);

} // namespace tallyhour
