#pragma once

#include "billing/einvoice/einvoice_model.hpp"
#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/model/model.hpp"
#include "plugins/mail/mail_settings.hpp"

#include <optional>
#include <string>
#include <vector>

// What the host's mail commands receive (`mail_verify`'s `smtp`, `mail_send`'s `request`), the
// checks before a send, and the texts of their failures.
namespace tallyhour::mail {

// The most addresses one message may go to, the blind copy included.
inline constexpr std::size_t maxMessageRecipients = 10;

// `host`, `port`, `security`, `username` and `password` ("" without one).
Json smtpOf(const MailSettings& settings, std::string_view password);

struct Message {
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::string subject;
  std::string text;
  Json attachments = Json::array(); // {filename, contentType, contentBase64}
};

// The blind copy to the sender, unless the sender is already among the recipients.
std::vector<std::string> blindCopyOf(const MailSettings& settings, const std::vector<std::string>& to,
                                     const std::vector<std::string>& cc);

// `mail_send`'s request: the server, the sender (and the reply address when set), the recipients,
// the blind copy, the trimmed subject, the text as typed and the attachments.
Json sendRequest(const MailSettings& settings, std::string_view password, const Message& message);

// What a composer's fields say before sending.
struct Draft {
  bool configured = false;
  // Only the mail panel asks for an invoice and an attachment.
  std::optional<bool> invoiceSelected;
  std::optional<bool> attachmentTicked;
  // The XRechnung is ticked while its e-invoice has open items.
  bool xmlIncomplete = false;
  std::string to;
  std::string cc;
  std::string subject;
};

// The first reason the draft cannot be sent, translated; "" when it can.
std::string sendBlocker(const Draft& draft, const MailSettings& settings, const I18n& i18n);

// The user's message for a host command's failure `{error, recipient?, field?}`; any code without a
// message of its own, or no code, gives "Sending failed unexpectedly.".
std::string failureMessage(const Json& failure, const I18n& i18n);

// The invoice's attachments: the PDF first when ticked, then the XRechnung of the model when one is
// given. A failure to make one is the plain `internalError`, which the user sees as an unexpected
// failure.
[[nodiscard]] Result<Json> invoiceAttachments(const Json& invoice, const CompanyProfile& company, bool pdf,
                                              const EInvoiceModel* xml, const I18n& i18n);

} // namespace tallyhour::mail
