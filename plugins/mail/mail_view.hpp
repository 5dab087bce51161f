#pragma once

#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"
#include "plugins/mail/mail_settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the mail views show, decided here and rendered by the page: the status line, the invoice
// list with its composer or sent summary, the compose panel's attachments and the settings form.
namespace tallyhour::mail {

// The settings as read now, whether a password is present and whether invoice mails may carry the
// XRechnung (the e-invoice plugin is on).
struct MailContext {
  MailSettings settings;
  bool hasPassword = false;
  bool eInvoiceOn = false;

  bool configured() const { return hasPassword && problemFields(settings).empty(); }
};

// {key, tone, title, detail, opensSettings, focus, sendingDetail}: `unconfigured` or `ready` (the
// desktop's transport is always there); `sendingDetail` is what the line says while a send runs.
Json statusView(const MailContext& context, const I18n& i18n);

// "A blind copy always goes to {address}." or the dash without a sender address.
std::string blindCopyLine(const MailSettings& settings, const I18n& i18n);

struct PanelRequest {
  std::optional<std::string> invoiceId;
  bool sendAgain = false;
  std::size_t offset = 0;
  std::size_t limit = 100;
};

// The mail panel: the invoices (without previews, newest issue date first) from `offset` on, the
// selection (the asked one while it is listed, else the newest), and for it either the sent summary
// or the composer's prefill.
Json mailPanelView(const WorkspaceState& state, const MailContext& context, const PanelRequest& request,
                   const I18n& i18n, std::int64_t now);

// The composer's fields for an invoice: To from the customer's current address (else the one on
// the invoice), subject and body from the effective templates, filled once; the PDF ticked, and the
// XML row while the e-invoice plugin is on (ticked when its model is complete).
Json invoicePrefill(const WorkspaceState& state, const Json& invoice, const MailContext& context,
                    const I18n& i18n, std::int64_t now);

// The note that lists placeholders left in subject or body; "" when none are left.
std::string unresolvedNote(std::string_view subject, std::string_view body, const I18n& i18n);

// A compose request's attachments as the compose panel lists them: file name and size text.
Json composeAttachmentsView(const Json& attachments, const I18n& i18n);
// "12 KB", "1.5 MB": decoded bytes / 1024, whole kilobytes (at least 1) or, from 1024 KB on,
// megabytes with one decimal.
std::string sizeText(std::size_t bytes, Language language);

// The settings section's form as saved, with the password and where it is kept.
Json settingsView(const MailContext& context, std::string_view password, bool persistent, bool encrypted,
                  const I18n& i18n);

// The form's fields that fail their checks, and the hint of each field (its error text when it
// fails).
Json settingsCheck(const MailSettings& form, const I18n& i18n);

} // namespace tallyhour::mail
