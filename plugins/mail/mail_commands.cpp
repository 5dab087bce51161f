/*
 * Answers each mail command from a mail context: the settings from the workspace state, whether a
 * password is stored and whether the e-invoice plugin is on. Sending goes in two steps. A request
 * command checks the page's fields as a Draft against sendBlocker and returns the host request,
 * and a later outcome command records the result. Saving settings stores the form without its sent
 * log or device password, then stores the password through MailCredentials. Failures come back as
 * errors with a code and a translated text.
 */
#include "core/base/join.hpp"
#include "core/base/text.hpp"
#include "core/crypto/device_secrets.hpp"
#include "plugins/mail/commands.generated.hpp"
#include "plugins/mail/mail_einvoice.hpp"
#include "plugins/mail/mail_message.hpp"
#include "plugins/mail/mail_password.hpp"
#include "plugins/mail/mail_plugin.hpp"
#include "plugins/mail/mail_template.hpp"

#include <algorithm>

// The mail views' commands, declared in commands.json beside this file. The page hands the requests
// made here to the host's `mail_send` and `mail_verify` and reports a sending back, so what is
// recorded is decided here whatever view is open by then.
namespace tallyhour::mail {
namespace {

// Entries that are not objects, or that are flagged preview, are skipped, and an empty id matches
// nothing; callers read null as no invoice selected.
const Json* invoiceById(const WorkspaceState& state, std::string_view id)
{
  if (id.empty())
    return nullptr;
  for (const Json& invoice : state.invoices)
    if (invoice.is_object() && invoice.value("id", std::string()) == id && !invoice.value("preview", false))
      return &invoice;
  return nullptr;
}

// Empty when nothing is stored, so a request is still built, with an empty password.
[[nodiscard]] Result<std::string> passwordOf(PluginApi& api)
{
  const auto stored = TRY(MailCredentials(api).read());
  return stored ? stored->password : std::string();
}

// Refused with the blocker's text, so the page shows why nothing was sent.
[[nodiscard]] Result<void> requireSendable(const Draft& draft, const MailSettings& settings, const I18n& i18n)
{
  if (const auto blocker = sendBlocker(draft, settings, i18n); !blocker.empty())
    return fail("mailBlocked", blocker);
  return {};
}

// The persistent flag matters only while encryption is not allowed; while it is allowed, the mode
// is encrypted whatever the flag says.
PasswordMode chosenMode(const MailCredentials& credentials, bool persistent)
{
  if (credentials.encryptedAllowed())
    return PasswordMode::encrypted;
  return persistent ? PasswordMode::persistent : PasswordMode::temporary;
}

// The persistent box shows ticked only for a password found in the settings store.
[[nodiscard]] Result<Json> settingsViewOf(PluginCommandContext& context)
{
  const MailCredentials credentials(context.api);
  const auto stored = TRY(credentials.read());
  const auto mailContext = TRY(readMailContext(context.api, context.state()));
  return settingsView(mailContext, stored ? stored->password : "",
                      stored && stored->mode == PasswordMode::persistent, credentials.encryptedAllowed(),
                      context.i18n);
}

// The form as the section sends it, normalised like any stored record, with the templates that
// equal the language's default kept empty.
MailSettings formSettings(const Json& form, const I18n& i18n)
{
  MailSettings settings = normaliseMailSettings(form);
  settings.subjectTemplate = storedSubject(settings.subjectTemplate, i18n);
  settings.bodyTemplate = storedBody(settings.bodyTemplate, i18n);
  // The sent log is cleared here and the device password reset below, so a form never writes
  // either; the save handler and storeMailSettings put back the stored values.
  settings.sentLog.clear();
  settings.devicePassword.reset();
  return settings;
}

// A test needs settings without problems and a password.
[[nodiscard]] Result<MailContext> testableContext(PluginCommandContext& context)
{
  auto mailContext = TRY(readMailContext(context.api, context.state()));
  if (!mailContext.configured())
    return fail("mailBlocked", context.i18n.t("mail.notSetUp"));
  return mailContext;
}

// An invoice mail as the panel's fields ask for it, with the XRechnung when it is ticked and the
// e-invoice plugin is on (a ticked XML is left out while that plugin is off, as its row is hidden).
struct InvoiceDraft {
  Draft draft;
  // Set only when an invoice was found, the XML was ticked and the e-invoice plugin is on.
  std::optional<InvoiceXml> xml;
};

InvoiceDraft invoiceDraft(const PluginCommandContext& context, const MailContext& mailContext,
                          const Json* invoice, bool pdf, bool xml)
{
  // invoiceSelected is always set here, so sendBlocker asks for both an invoice and an attachment.
  InvoiceDraft made{.draft = {.configured = mailContext.configured(), .invoiceSelected = invoice != nullptr}};
  if (invoice && xml)
    made.xml = invoiceXmlOf(*invoice, mailContext.eInvoiceOn, context.state(), context.i18n);
  // Example: PDF unticked, XML ticked and the e-invoice plugin off leave no xml, so the blocker
  // asks for an attachment.
  made.draft.attachmentTicked = pdf || made.xml.has_value();
  made.draft.xmlIncomplete = made.xml && !made.xml->check.valid();
  return made;
}

// Non-object entries are skipped; an object without a filename gives an empty name.
std::vector<std::string> attachmentNames(const Json& attachments)
{
  std::vector<std::string> names;
  if (attachments.is_array())
    for (const auto& attachment : attachments)
      if (attachment.is_object())
        names.push_back(attachment.value("filename", std::string()));
  return names;
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const CoreMailViewOpened&)
{
  // Looked up in place first: removing copies the settings, sent log and all.
  const Json& all = *context.state().plugins.settings;
  // Only a record holding the device-secrets member triggers the cleanup; the answer is null
  // either way.
  const auto mine = all.find(pluginId);
  if (mine != all.end() && mine->is_object() && mine->contains(kDeviceSecretsMember))
    TRY(MailCredentials(context.api).dropLeftoverSecrets());
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailPanel& command)
{
  PanelRequest request{.invoiceId = command.invoiceId, .sendAgain = command.sendAgain.value_or(false)};
  // A negative or missing offset becomes 0; the limit defaults to 100 and is clamped to 1..1000,
  // so 0 gives 1 and 5000 gives 1000.
  request.offset = static_cast<std::size_t>(std::max<std::int64_t>(0, command.offset.value_or(0)));
  request.limit = static_cast<std::size_t>(std::clamp<std::int64_t>(command.limit.value_or(100), 1, 1000));
  return mailPanelView(context.state(), TRY(readMailContext(context.api, context.state())), request,
                       context.i18n, context.clock.now());
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailDraft& command)
{
  const auto mailContext = TRY(readMailContext(context.api, context.state()));
  // Without an invoice id, invoiceSelected and attachmentTicked stay unset, so the blocker skips
  // both checks.
  Draft draft{.configured = mailContext.configured()};
  // An id that matches no invoice yields invoiceSelected false, and the blocker asks for an
  // invoice.
  if (command.invoiceId)
    draft = invoiceDraft(context, mailContext, invoiceById(context.state(), *command.invoiceId),
                         command.pdf.value_or(false), command.xml.value_or(false))
                .draft;
  // Set after the invoice draft has replaced the whole struct.
  draft.to = command.to;
  draft.cc = command.cc.value_or("");
  draft.subject = command.subject;
  // The text is not part of the draft; together with the subject it only feeds unresolvedNote.
  return Json{{"blocker", sendBlocker(draft, mailContext.settings, context.i18n)},
              {"unresolved", unresolvedNote(command.subject, command.text, context.i18n)}};
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailInvoiceRequest& command)
{
  const auto mailContext = TRY(readMailContext(context.api, context.state()));
  const Json* invoice = invoiceById(context.state(), command.invoiceId);
  auto [draft, xml] = invoiceDraft(context, mailContext, invoice, command.pdf, command.xml.value_or(false));
  draft.to = command.to;
  draft.subject = command.subject;
  // Must come before the dereference below: with no invoice found, invoiceSelected is false and
  // sendBlocker returns a non-empty text, so past this point invoice is non-null.
  TRY(requireSendable(draft, mailContext.settings, context.i18n));
  auto attachments = invoiceAttachments(*invoice, context.state().company, command.pdf,
                                        xml ? &xml->model : nullptr, context.i18n);
  // The attachment error's own text is replaced by the generic translated one.
  if (!attachments)
    return fail("internalError", context.i18n.t("mail.errors.internalError"));
  // The invoice mail carries no copy addresses.
  const Message message{.to = parseRecipients(command.to),
                        .subject = command.subject,
                        .text = command.text,
                        .attachments = std::move(*attachments)};
  return Json{{"request", sendRequest(mailContext.settings, TRY(passwordOf(context.api)), message)},
              {"attachments", attachmentNames(message.attachments)}};
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreMailInvoiceOutcome& command)
{
  // An unknown invoice fails as notFound even when the send itself succeeded.
  const Json* invoice = invoiceById(context.state(), command.invoiceId);
  if (!invoice)
    return fail("notFound", "No such invoice");
  // A failed send records and marks nothing; the page keeps what was typed.
  if (!command.outcome.is_object() || command.outcome.value("sent", Json()) != true) {
    // Without a failure object the code is internalError, and failureMessage turns unknown codes
    // into the generic text.
    const auto failure = command.outcome.is_object() ? command.outcome.value("failure", Json()) : Json();
    return fail(failure.is_object() ? failure.value("error", "internalError") : "internalError",
                failureMessage(failure, context.i18n));
  }
  const auto to = joinNonEmpty(parseRecipients(command.to), ", ");
  // A mock send still shows the success notice, but it writes no log entry and does not mark the
  // invoice sent.
  if (command.outcome.value("mock", false) != true) {
    // Read fresh through the API, not from the workspace state.
    auto settings = normaliseMailSettings(TRY(context.api.getPluginSettings()));
    std::vector<std::string> names;
    if (command.attachments.is_array())
      for (const auto& name : command.attachments)
        if (name.is_string())
          names.push_back(name.get<std::string>());
    // Keyed by invoice id, so sending the same invoice again replaces the earlier entry.
    settings.sentLog[command.invoiceId] = SentLogEntry{.at = context.clock.now(),
                                                       .to = to,
                                                       .subject = trim(command.subject),
                                                       .text = command.text,
                                                       .attachments = std::move(names)};
    // The invoice is marked sent only after the log is stored; a failing store returns first.
    TRY(storeMailSettings(context.api, normaliseMailSettings(toJson(settings))));
    TRY(context.api.markInvoiceSent(command.invoiceId));
  }
  std::string message =
      context.i18n.t("mail.invoiceSent", {{"number", invoice->value("number", std::string())}, {"to", to}});
  context.api.showNotice(message, "success", Json::object());
  return Json(std::move(message));
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailComposeView& command)
{
  const auto mailContext = TRY(readMailContext(context.api, context.state()));
  return Json{{"attachments", composeAttachmentsView(command.attachments, context.i18n)},
              {"blindCopy", blindCopyLine(mailContext.settings, context.i18n)},
              {"status", statusView(mailContext, context.i18n)},
              {"configured", mailContext.configured()}};
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailComposeRequest& command)
{
  const auto mailContext = TRY(readMailContext(context.api, context.state()));
  TRY(requireSendable({.configured = mailContext.configured(),
                       .to = command.to,
                       .cc = command.cc,
                       .subject = command.subject},
                      mailContext.settings, context.i18n));
  const Message message{.to = parseRecipients(command.to),
                        .cc = parseRecipients(command.cc),
                        .subject = command.subject,
                        .text = command.text};
  return Json{{"request", sendRequest(mailContext.settings, TRY(passwordOf(context.api)), message)}};
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreMailComposeDone& command)
{
  // Only a JSON true under sent shows a notice; other results still complete the compose.
  const bool sent = command.result.is_object() && command.result.value("sent", Json()) == true;
  const bool completed = context.api.app().completeCompose(command.composeId, command.result);
  if (completed && sent) {
    // sent already requires result to be an object here; non-string entries are dropped.
    const auto to = command.result.value("to", Json::array());
    std::vector<std::string> names;
    for (const auto& address : to)
      if (address.is_string())
        names.push_back(address.get<std::string>());
    context.api.showNotice(context.i18n.t("mail.composeSent", {{"to", joinNonEmpty(names, ", ")}}), "success",
                           Json::object());
  }
  return Json(completed);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailSettings&)
{
  return settingsViewOf(context);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailSettingsCheck& command)
{
  return settingsCheck(normaliseMailSettings(command.form), context.i18n);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreSaveMailSettings& command)
{
  // The stored sent log is kept, so saving the section never loses the record of sent invoices.
  MailSettings settings = formSettings(command.form, context.i18n);
  settings.sentLog = normaliseMailSettings(TRY(context.api.getPluginSettings())).sentLog;
  // Stored before the password; a failing store returns with the password untouched.
  TRY(storeMailSettings(context.api, std::move(settings)));
  MailCredentials credentials(context.api);
  // Cut to maxPasswordCharacters first; an empty field removes the password from every place
  // instead of storing an empty one.
  const std::string password = firstCharacters(command.password, maxPasswordCharacters);
  if (password.empty())
    TRY(credentials.forget());
  else
    TRY(credentials.store(chosenMode(credentials, command.persistent), password));
  if (command.notice)
    context.api.showNotice(context.i18n.t("mail.settingsSaved"), "success", Json::object());
  // Reread from the stores, so the page sees the mode the password landed in.
  return settingsViewOf(context);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreForgetMailPassword&)
{
  TRY(MailCredentials(context.api).forget());
  return Json(context.i18n.t("mail.passwordDeleted"));
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailVerifyRequest&)
{
  const auto mailContext = TRY(testableContext(context));
  // A verify builds no message, only the server settings with the password.
  return Json{{"smtp", smtpOf(mailContext.settings, TRY(passwordOf(context.api)))}};
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailTestRequest&)
{
  const auto mailContext = TRY(testableContext(context));
  // Addressed to the sender, so blindCopyOf adds no blind copy.
  const Message message{.to = {mailContext.settings.fromAddress},
                        .subject = context.i18n.t("mail.testSubject"),
                        .text = context.i18n.t("mail.testBody")};
  return Json{{"request", sendRequest(mailContext.settings, TRY(passwordOf(context.api)), message)},
              {"address", mailContext.settings.fromAddress}};
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryMailFailure& command)
{
  return Json(failureMessage(command.failure, context.i18n));
}

} // namespace tallyhour::mail
