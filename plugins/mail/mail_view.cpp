/*
 * Builds the JSON models the mail panel and its settings page render: the status line, a page of
 * invoice rows, and, for the selected invoice, either a summary of its sending or the composer's
 * prefilled fields, plus attachment rows and the settings form with its checks. Every function
 * reads a MailContext whose settings are already normalised, and reads WorkspaceState where
 * invoices or customers are needed. An invoice counts as sent through its sent-log entry, keyed by
 * invoice id, or through isSent on the invoice itself; the two lead to different summaries.
 */
#include "plugins/mail/mail_view.hpp"

#include "billing/invoices/invoice_queries.hpp"
#include "core/base/join.hpp"
#include "core/i18n/format.hpp"
#include "core/plugins/compose_request.hpp"
#include "plugins/mail/mail_einvoice.hpp"
#include "plugins/mail/mail_template.hpp"

#include <algorithm>

namespace tallyhour::mail {
namespace {

// Non-object records and non-string members read as empty.
std::string memberText(const Json& record, std::string_view key)
{
  if (!record.is_object())
    return {};
  const auto found = record.find(key);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Missing or non-numeric members give 0; fractional ones are truncated toward zero.
std::int64_t memberInstant(const Json& record, std::string_view key)
{
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number())
    return 0;
  return found->is_number_float() ? static_cast<std::int64_t>(found->get<double>())
                                  : found->get<std::int64_t>();
}

std::string customerNameOf(const Json& invoice)
{
  const auto customer = invoice.find("customer");
  // A customer member that is not an object gives an empty name through memberText.
  return customer == invoice.end() ? std::string() : memberText(*customer, "name");
}

std::string dateAndTime(Language language, std::int64_t at)
{
  return formatDateMedium(language, at) + " " + formatTimeShort(language, at);
}

std::string hostAndPort(const MailSettings& settings)
{
  return settings.smtpHost + ":" + std::to_string(settings.smtpPort);
}

const SentLogEntry* sentEntryOf(const MailSettings& settings, std::string_view id)
{
  const auto found = settings.sentLog.find(id);
  return found == settings.sentLog.end() ? nullptr : &found->second;
}

Json invoiceRow(const Json& invoice, const MailSettings& settings, const I18n& i18n)
{
  const Language language = i18n.language();
  const std::string id = memberText(invoice, "id");
  // A log entry supplies the sent date and recipient; without one, the invoice may still count as
  // sent through isSent.
  const SentLogEntry* entry = sentEntryOf(settings, id);
  const bool sent = entry || isSent(invoice);
  const std::string customer = customerNameOf(invoice);
  const std::string sentLine =
      entry ? i18n.t("mail.lastSent", {{"date", formatDateMedium(language, entry->at)}, {"to", entry->to}})
            : "";
  std::string tooltip = sentLine;
  // Sent without a log entry shows the invoice's own sentAt date, 0 when it has none, in place of
  // a recipient line.
  if (!entry && sent)
    tooltip =
        i18n.t("mail.markedSent", {{"date", formatDateMedium(language, memberInstant(invoice, "sentAt"))}});
  const auto gross = invoice.find("grossTotal");
  return {{"id", id},
          {"number", memberText(invoice, "number")},
          {"customer", customer.empty() ? i18n.t("invoices.overview.noCustomer") : customer},
          {"project", memberText(invoice, "projectName")},
          {"sentLine", sentLine},
          {"canceled", isCanceled(invoice)},
          {"sent", sent},
          {"sentTooltip", tooltip},
          {"date", formatDateMedium(language, memberInstant(invoice, "issueDate"))},
          {"total", gross != invoice.end() && gross->is_number()
                        ? formatMoney(language, gross->get<double>(), invoiceCurrency(invoice))
                        : ""}};
}

// Whether the log would still hold an entry for an invoice marked as sent then: a full log has let go
// of sendings older than its oldest entry, so of those nobody knows whether they were emailed.
bool logCovers(const MailSettings& settings, std::int64_t at)
{
  // Below sentLogSize entries nothing has been dropped yet, so every instant is covered.
  if (settings.sentLog.size() < sentLogSize)
    return true;
  // Example: with a full log whose oldest entry is at 1000, an invoice marked sent at 900 is not
  // covered, and one at 1000 is.
  return std::ranges::any_of(settings.sentLog, [at](const auto& kept) { return kept.second.at <= at; });
}

// The summary that replaces the composer for a sent invoice.
Json sentView(const Json& invoice, const SentLogEntry* entry, bool covered, const I18n& i18n)
{
  const Language language = i18n.language();
  Json view = {{"title", i18n.t("mail.sentTitle", {{"number", memberText(invoice, "number")}})}};
  if (!entry) {
    view["headline"] =
        i18n.t("mail.markedSent", {{"date", formatDateMedium(language, memberInstant(invoice, "sentAt"))}});
    view["details"] = nullptr;
    view["text"] = nullptr;
    // The "not emailed" note appears only when the log would still hold the sending; otherwise
    // nothing is claimed.
    view["note"] = covered ? Json(i18n.t("mail.notEmailed")) : Json(nullptr);
    return view;
  }
  view["headline"] = i18n.t("mail.sentOn", {{"date", dateAndTime(language, entry->at)}, {"to", entry->to}});
  // Entries without a subject carry no details, and a missing text is replaced by a note that it
  // was not stored.
  view["details"] = entry->subject ? Json{{"to", entry->to},
                                          {"subject", *entry->subject},
                                          {"attachments", joinNonEmpty(entry->attachments, ", ")}}
                                   : Json(nullptr);
  view["text"] = entry->text ? Json(*entry->text) : Json(nullptr);
  view["note"] = entry->text ? Json(nullptr) : Json(i18n.t("mail.textNotStored"));
  return view;
}

std::string fieldHint(std::string_view field, bool failing, const I18n& i18n)
{
  // A failing host gets the host error text; every other failing field gets the address error.
  if (failing)
    return i18n.t(field == "smtpHost" ? "mail.hostError" : "mail.addressError");
  return i18n.t("mail.hints." + std::string(field));
}

} // namespace

Json statusView(const MailContext& context, const I18n& i18n)
{
  const MailSettings& settings = context.settings;
  Json status = {{"sendingTitle", i18n.t("mail.status.sending")}, {"sendingDetail", hostAndPort(settings)}};
  // configured() decides which of the two variants is merged over the common sending line; the
  // unconfigured one moves the focus to the host field.
  if (!context.configured()) {
    status.update(Json{{"key", "unconfigured"},
                       {"tone", "warn"},
                       {"title", i18n.t("mail.status.unconfigured")},
                       {"detail", i18n.t("mail.status.unconfiguredDetail")},
                       {"focus", "mail-smtp-host"}});
    return status;
  }
  status.update(Json{{"key", "ready"},
                     {"tone", "success"},
                     {"title", i18n.t("mail.status.ready")},
                     {"detail", joinNonEmpty({hostAndPort(settings), settings.fromAddress}, " \u00b7 ")},
                     {"focus", ""}});
  return status;
}

std::string blindCopyLine(const MailSettings& settings, const I18n& i18n)
{
  // Shows an em dash when no sender address is set.
  return i18n.t("mail.blindCopy",
                {{"address", settings.fromAddress.empty() ? std::string("\u2014") : settings.fromAddress}});
}

std::string unresolvedNote(std::string_view subject, std::string_view body, const I18n& i18n)
{
  const auto names = placeholdersIn({subject, body});
  // Empty when every placeholder was filled, so the composer shows no note.
  return names.empty() ? std::string() : i18n.t("mail.unresolved", {{"names", joinNonEmpty(names, ", ")}});
}

Json invoicePrefill(const WorkspaceState& state, const Json& invoice, const MailContext& context,
                    const I18n& i18n, std::int64_t now)
{
  const MailSettings& settings = context.settings;
  const auto customer = invoice.find("customer");
  const std::string customerId = customer == invoice.end() ? std::string() : memberText(*customer, "id");
  std::string to;
  // The customer's current email in the workspace wins over the copy in the invoice; the copy is
  // used when the id is empty or unknown, or the current email is empty.
  if (const auto current = std::ranges::find(state.customers, customerId, &Customer::id);
      !customerId.empty() && current != state.customers.end())
    to = current->email;
  if (to.empty() && customer != invoice.end())
    to = memberText(*customer, "email");
  // Only the company name is passed, the one member invoicePlaceholders reads from it.
  const auto values = invoicePlaceholders(invoice, Json{{"name", state.company.name}}, settings, i18n, now);
  const std::string subject = fillPlaceholders(effectiveSubject(settings, i18n), values);
  const std::string text = fillPlaceholders(effectiveBody(settings, i18n), values);
  // xmlRowView must return a boolean `valid`, and the XML box starts ticked only when it is true.
  Json xml = xmlRowView(invoiceXmlOf(invoice, context.eInvoiceOn, state, i18n), i18n);
  const bool xmlTicked = xml["valid"].get<bool>();
  // The PDF always starts ticked.
  return {{"to", to},
          {"subject", subject},
          {"text", text},
          {"pdf", true},
          {"xml", std::move(xml)},
          {"xmlTicked", xmlTicked},
          {"unresolved", unresolvedNote(subject, text, i18n)}};
}

Json mailPanelView(const WorkspaceState& state, const MailContext& context, const PanelRequest& request,
                   const I18n& i18n, std::int64_t now)
{
  // Newest issue date first, each date read once.
  std::vector<std::pair<std::int64_t, const Json*>> dated;
  dated.reserve(state.invoices.size());
  // Non-object entries and preview invoices are left out of both the rows and the count.
  for (const Json& invoice : state.invoices)
    if (invoice.is_object() && !invoice.value("preview", false))
      dated.emplace_back(memberInstant(invoice, "issueDate"), &invoice);
  // The stable sort keeps invoices with equal issue dates in workspace order; a missing issue date
  // reads as 0 and sorts after every later date.
  std::ranges::stable_sort(dated, std::ranges::greater{}, &std::pair<std::int64_t, const Json*>::first);
  std::vector<const Json*> invoices;
  invoices.reserve(dated.size());
  for (const auto& [issued, invoice] : dated)
    invoices.push_back(invoice);

  const MailSettings& settings = context.settings;
  const auto selected = request.invoiceId
                            ? std::ranges::find_if(invoices,
                                                   [&](const Json* invoice) {
                                                     return memberText(*invoice, "id") == *request.invoiceId;
                                                   })
                            : invoices.end();
  // An absent or unknown requested id falls back to the newest invoice.
  const Json* invoice =
      selected != invoices.end() ? *selected : (invoices.empty() ? nullptr : invoices.front());

  Json rows = Json::array();
  // Example: 25 invoices, offset 20 and limit 10 give rows 20 to 24; an offset of 30 makes start
  // and end both 25, so no rows.
  const std::size_t end = std::min(invoices.size(), request.offset + request.limit);
  for (std::size_t i = std::min(request.offset, end); i < end; ++i)
    rows.push_back(invoiceRow(*invoices[i], settings, i18n));

  Json view = {{"status", statusView(context, i18n)},
               {"configured", context.configured()},
               {"invoices", std::move(rows)},
               {"offset", request.offset},
               {"invoiceCount", invoices.size()},
               {"emptyText", invoices.empty() ? Json(i18n.t("mail.noInvoices")) : Json(nullptr)},
               {"blindCopy", blindCopyLine(settings, i18n)},
               {"selectedId", invoice ? Json(memberText(*invoice, "id")) : Json(nullptr)},
               {"sent", nullptr},
               {"prefill", nullptr}};
  if (!invoice)
    return view;
  const SentLogEntry* entry = sentEntryOf(settings, memberText(*invoice, "id"));
  // Send again counts only when the requested invoice was found, so a fallback selection still
  // shows its summary.
  const bool sendAgain = request.sendAgain && selected != invoices.end();
  // A sent invoice shows its summary instead of the composer; with a log entry it counts as
  // covered without asking logCovers.
  if ((entry || isSent(*invoice)) && !sendAgain)
    view["sent"] =
        sentView(*invoice, entry, entry || logCovers(settings, memberInstant(*invoice, "sentAt")), i18n);
  else
    view["prefill"] = invoicePrefill(state, *invoice, context, i18n, now);
  return view;
}

std::string sizeText(std::size_t bytes, Language language)
{
  // Example: 1,536 bytes are 1.5 KB and shown as "1 KB"; 300 bytes also show as "1 KB", since the
  // floor is raised to 1; from 1,048,576 bytes on, MB is used.
  const double kilobytes = static_cast<double>(bytes) / 1024;
  if (kilobytes >= 1024)
    return formatNumber(language, kilobytes / 1024, 1, 1) + " MB";
  return formatNumber(language, std::max(1.0, std::floor(kilobytes)), 0, 0) + " KB";
}

Json composeAttachmentsView(const Json& attachments, const I18n& i18n)
{
  Json rows = Json::array();
  if (!attachments.is_array())
    return rows;
  for (const auto& attachment : attachments) {
    if (!attachment.is_object())
      continue;
    // An attachment without "selected" counts as selected; its size is the decoded length of its
    // base64 content.
    rows.push_back(
        {{"filename", memberText(attachment, "filename")},
         {"size", sizeText(base64DecodedSize(memberText(attachment, "contentBase64")), i18n.language())},
         {"selected", attachment.value("selected", true) != false}});
  }
  return rows;
}

Json settingsCheck(const MailSettings& form, const I18n& i18n)
{
  const auto problems = problemFields(form);
  const auto failing = [&](std::string_view field) {
    return std::ranges::find(problems, field) != problems.end();
  };
  // An empty sender address or server is asked for by the status, not shown as a wrong entry.
  const Json errors = {{"fromAddress", failing("fromAddress") && !form.fromAddress.empty()},
                       {"replyTo", failing("replyTo")},
                       {"smtpHost", failing("smtpHost") && !form.smtpHost.empty()}};
  Json hints = Json::object();
  // smtpUser has no error entry, so its hint is always the plain one, even while problems lists
  // it.
  for (const char* field :
       {"fromName", "fromAddress", "replyTo", "smtpHost", "smtpSecurity", "smtpPort", "smtpUser"})
    hints[field] = fieldHint(field, errors.value(field, false), i18n);
  return {{"problems", problems}, {"hints", std::move(hints)}, {"errors", errors}};
}

Json settingsView(const MailContext& context, std::string_view password, bool persistent, bool encrypted,
                  const I18n& i18n)
{
  const MailSettings& settings = context.settings;
  Json placeholders = Json::array();
  for (const auto name : placeholderNames)
    placeholders.push_back({{"name", "{{" + std::string(name) + "}}"},
                            {"description", i18n.t("mail.placeholders." + std::string(name))}});
  // The form shows the effective templates, so a blank stored template appears as the language
  // default, which storedSubject and storedBody map back to empty.
  return {{"form",
           {{"fromName", settings.fromName},
            {"fromAddress", settings.fromAddress},
            {"replyTo", settings.replyTo},
            {"smtpHost", settings.smtpHost},
            {"smtpSecurity", settings.smtpSecurity},
            {"smtpPort", settings.smtpPort},
            {"smtpUser", settings.smtpUser},
            {"subjectTemplate", effectiveSubject(settings, i18n)},
            {"bodyTemplate", effectiveBody(settings, i18n)}}},
          {"password", password},
          {"persistent", persistent},
          {"encrypted", encrypted},
          {"passwordHint", i18n.t(encrypted ? "mail.passwordHintEncrypted" : "mail.passwordHintLocal")},
          {"defaults", {{"subject", i18n.t("mail.defaultSubject")}, {"body", i18n.t("mail.defaultBody")}}},
          {"placeholders", std::move(placeholders)},
          {"check", settingsCheck(settings, i18n)},
          {"status", statusView(context, i18n)}};
}

} // namespace tallyhour::mail
