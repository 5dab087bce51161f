/*
 * Turns mail settings and a composed Message into the JSON the host's mail commands take, and
 * decides the first reason a draft may not be sent. It also maps host failure codes to translated
 * texts and builds an invoice's attachment list. sendRequest and sendBlocker share blindCopyOf, so
 * the recipient limit counts the same blind copy that the request carries.
 */
#include "plugins/mail/mail_message.hpp"

#include "billing/invoice_document/invoice_pdf.hpp"
#include "core/base/text.hpp"
#include "plugins/mail/mail_einvoice.hpp"

#include <algorithm>
#include <array>

namespace tallyhour::mail {
namespace {

// Only these codes get their own translated message; any other code gets the internal error text,
// so no key is built from an arbitrary string.
constexpr std::array<std::string_view, 16> failureCodes = {
    "hostNotFound",   "connectFailed",     "connectionLost", "protocolError",
    "tlsUnavailable", "tlsFailed",         "authFailed",     "authUnsupported",
    "senderRejected", "recipientRejected", "sendFailed",     "attachmentsTooLarge",
    "bodyTooLarge",   "invalidRequest",    "invalidTarget",  "internalError"};

// Empty when the member is missing or is not a string.
std::string detailOf(const Json& failure, std::string_view key)
{
  const auto found = failure.find(key);
  return found != failure.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

Json smtpOf(const MailSettings& settings, std::string_view password)
{
  return {{"host", settings.smtpHost},
          {"port", settings.smtpPort},
          {"security", settings.smtpSecurity},
          {"username", settings.smtpUser},
          {"password", password}};
}

std::vector<std::string> blindCopyOf(const MailSettings& settings, const std::vector<std::string>& to,
                                     const std::vector<std::string>& cc)
{
  const auto among = [&](const std::vector<std::string>& list) {
    // Exact string comparison, so an address that differs only in case counts as another
    // recipient; no sender address gives no blind copy.
    return std::ranges::find(list, settings.fromAddress) != list.end();
  };
  if (settings.fromAddress.empty() || among(to) || among(cc))
    return {};
  return {settings.fromAddress};
}

Json sendRequest(const MailSettings& settings, std::string_view password, const Message& message)
{
  Json request = {{"smtp", smtpOf(settings, password)},
                  {"from", {{"name", settings.fromName}, {"address", settings.fromAddress}}}};
  if (!settings.replyTo.empty())
    request["replyTo"] = settings.replyTo;
  request["to"] = message.to;
  if (!message.cc.empty())
    request["cc"] = message.cc;
  request["bcc"] = blindCopyOf(settings, message.to, message.cc);
  request["subject"] = trim(message.subject);
  request["text"] = message.text;
  // A non-array attachments value is sent as an empty list.
  request["attachments"] = message.attachments.is_array() ? message.attachments : Json::array();
  return request;
}

std::string sendBlocker(const Draft& draft, const MailSettings& settings, const I18n& i18n)
{
  if (!draft.configured)
    return i18n.t("mail.notSetUp");
  // Comparing the optional with false skips the check when it is unset, as in the compose draft.
  if (draft.invoiceSelected == false)
    return i18n.t("mail.selectInvoice");
  const auto to = parseRecipients(draft.to);
  if (to.empty())
    return i18n.t("mail.needRecipient");
  const auto cc = parseRecipients(draft.cc);
  // The first invalid address is reported, with to checked before cc.
  for (const auto* list : {&to, &cc})
    for (const auto& address : *list)
      if (!isValidAddress(address))
        return i18n.t("mail.invalidAddress", {{"address", address}});
  // Example: 8 to addresses, 1 cc and the sender's blind copy make 10, which passes; one more cc
  // makes 11 and blocks.
  if (to.size() + cc.size() + blindCopyOf(settings, to, cc).size() > maxMessageRecipients)
    return i18n.t("mail.tooManyRecipients", {{"limit", std::to_string(maxMessageRecipients)}});
  if (trim(draft.subject).empty())
    return i18n.t("mail.needSubject");
  if (draft.attachmentTicked == false)
    return i18n.t("mail.needAttachment");
  // Checked last, so an XML problem shows only once everything else is filled in.
  if (draft.xmlIncomplete)
    return i18n.t("mail.xmlIncomplete");
  return {};
}

std::string failureMessage(const Json& failure, const I18n& i18n)
{
  const std::string code = failure.is_object() ? detailOf(failure, "error") : std::string();
  if (std::ranges::find(failureCodes, code) == failureCodes.end())
    return i18n.t("mail.errors.internalError");
  return i18n.t("mail.errors." + code,
                {{"recipient", detailOf(failure, "recipient")}, {"field", detailOf(failure, "field")}});
}

[[nodiscard]] Result<Json> invoiceAttachments(const Json& invoice, const CompanyProfile& company, bool pdf,
                                              const EInvoiceModel* xml, const I18n& i18n)
{
  Json attachments = Json::array();
  // A failing PDF ends the whole list with its error message; the XML, if any, comes after the
  // PDF.
  if (pdf) {
    auto attachment = invoiceMailAttachment(invoice, company, i18n);
    if (!attachment)
      return fail("internalError", attachment.error().message);
    attachments.push_back(std::move(*attachment));
  }
  if (xml)
    attachments.push_back(xmlAttachment(*xml));
  return attachments;
}

} // namespace tallyhour::mail
