#pragma once

#include "billing/einvoice/einvoice_check.hpp"
#include "billing/einvoice/einvoice_model.hpp"
#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"

#include <string>
#include <string_view>

namespace tallyhour {

// What the e-invoice panel shows, as texts in the user-interface language.

// The model of a stored invoice, completed from the workspace's company and customers as they are now.
EInvoiceModel eInvoiceModelOf(const Json& invoice, const EInvoiceSettings& settings,
                              const WorkspaceState& state, const I18n& i18n);
// The same with the company and customers as the Plugin API hands them out.
EInvoiceModel eInvoiceModelOf(const Json& invoice, const EInvoiceSettings& settings, const Json& company,
                              const Json& customers, const I18n& i18n);

// {valid, summary, issues: [{code, severity, message}], disclaimer}.
Json eInvoiceCheckView(const EInvoiceCheck& check, const I18n& i18n);

// The model as a readable document: dates formatted (else the text as the file holds it), parties,
// lines and totals.
Json eInvoiceDocumentView(const EInvoiceModel& model, const I18n& i18n);

// The export tab: every invoice, newest first, with its XRechnung readiness, and for the selected
// one (`selectedId`, else the newest) its check, preview, completed fields and address forms.
Json eInvoiceExportView(const WorkspaceState& state, const EInvoiceSettings& settings,
                        std::string_view selectedId, const I18n& i18n);

// A received file read: {ok, format, formatLabel, error, errorMessage, document, check}.
Json eInvoiceReadView(std::string_view text, const I18n& i18n);

// The invoice of that exact number (trimmed), or null.
const Json* invoiceByNumber(const WorkspaceState& state, std::string_view number);

} // namespace tallyhour
