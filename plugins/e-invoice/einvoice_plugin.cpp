/*
 * Registers the e-invoice plugin with its manifest, two text commands that check or export an
 * invoice named by its number, and a hook that reports on each new invoice whether it is ready as
 * an e-invoice. Every path builds an EInvoiceModel from the invoice, the plugin's stored settings,
 * the company and the customers. It then runs checkEInvoice on that model and answers with a
 * translated message. downloadEInvoice is shared with the panel's commands: it refuses incomplete
 * models, writes the XML through the downloads API and then shows a success notice. storeAddress
 * rewrites the settings object and keeps the keys it does not touch.
 */
#include "plugins/e-invoice/einvoice_plugin.hpp"

#include "billing/einvoice/einvoice_check.hpp"
#include "billing/einvoice/einvoice_view.hpp"
#include "billing/einvoice/einvoice_writer.hpp"
#include "core/base/text.hpp"
#include "core/store/invoice_index.hpp"

namespace tallyhour::e_invoice {
namespace {

std::string countText(std::size_t count)
{
  // Counts go into the translation parameters as decimal text.
  return std::to_string(count);
}

// The check's answer for an invoice: complete, or the number of open items.
std::string checkAnswer(const I18n& i18n, const std::string& number, const EInvoiceCheck& check)
{
  // The count is the number of issues the check found; three issues give the count "3" in the
  // open-items text.
  return check.valid() ? i18n.t("eInvoice.checkAnswerValid", {{"number", number}})
                       : i18n.t("eInvoice.checkAnswerOpen",
                                {{"number", number}, {"count", countText(check.issues.size())}});
}

// The invoice a command names by its number (the command's words joined), with its model.
struct NamedInvoice {
  Json invoice;
  std::string number;
  EInvoiceModel model;
};

[[nodiscard]] Result<NamedInvoice> namedInvoice(const CommandContext& context, PluginApi& api)
{
  // String and number arguments are joined with single spaces and any other kind is skipped, so
  // the arguments ["RE", 2024, "7"] give "RE 2024 7".
  std::string number;
  if (context.args.is_array()) {
    for (const Json& word : context.args) {
      if (word.is_string())
        number += (number.empty() ? "" : " ") + word.get<std::string>();
      else if (word.is_number())
        number += (number.empty() ? "" : " ") + word.dump();
    }
  }
  // Both sides are trimmed before they are compared, so stray spaces in the arguments or in a
  // stored number still match.
  number = trim(number);
  const Json invoices = api.getInvoices();
  // A non-array answer from getInvoices counts as no invoices, and the first object whose number
  // matches wins.
  for (const Json& invoice : invoices.is_array() ? invoices : Json::array()) {
    if (invoice.is_object() && trim(invoiceText(invoice, "number")) == number) {
      // The settings are fetched only for a match, and a failure to read them is returned as the
      // command's error.
      const EInvoiceSettings settings = readEInvoiceSettings(TRY(api.getPluginSettings()));
      EInvoiceModel model =
          eInvoiceModelOf(invoice, settings, api.getCompany(), api.getCustomers(), api.i18n());
      return NamedInvoice{invoice, number, std::move(model)};
    }
  }
  // The refusal names the number as it was typed, after trimming, which is empty when no usable
  // arguments were given.
  return fail("invoiceNotFound", api.i18n().t("eInvoice.notFound", {{"number", number}}));
}

[[nodiscard]] Result<Json> checkCommand(const CommandContext& context, PluginApi& api)
{
  const NamedInvoice named = TRY(namedInvoice(context, api));
  return Json(checkAnswer(api.i18n(), named.number, checkEInvoice(&named.model)));
}

[[nodiscard]] Result<Json> exportCommand(const CommandContext& context, PluginApi& api)
{
  const NamedInvoice named = TRY(namedInvoice(context, api));
  // The model is checked here as well as in downloadEInvoice, so an incomplete invoice gets the
  // check's answer as a normal reply rather than the eInvoiceIncomplete error.
  const EInvoiceCheck check = checkEInvoice(&named.model);
  if (!check.valid())
    return Json(checkAnswer(api.i18n(), named.number, check));
  TRY(downloadEInvoice(api, named.invoice, named.model));
  return Json(api.i18n().t("eInvoice.exportAnswer", {{"number", named.number}}));
}

// Tells whether the new invoice can go out as an e-invoice.
[[nodiscard]] Result<Json> invoiceCreated(const Json& event, PluginApi& api)
{
  // An event that is not an object, or whose invoice is missing or not an object, is ignored with
  // a null result and no notice.
  const auto found = event.is_object() ? event.find("invoice") : event.end();
  if (!event.is_object() || found == event.end() || !found->is_object())
    return Json(nullptr);
  const EInvoiceSettings settings = readEInvoiceSettings(TRY(api.getPluginSettings()));
  const EInvoiceModel model =
      eInvoiceModelOf(*found, settings, api.getCompany(), api.getCustomers(), api.i18n());
  const EInvoiceCheck check = checkEInvoice(&model);
  const std::string number = trim(invoiceText(*found, "number"));
  const std::string message =
      check.valid() ? api.i18n().t("eInvoice.hookReady", {{"number", number}})
                    : api.i18n().t("eInvoice.hookIncomplete",
                                   {{"number", number}, {"count", countText(check.issues.size())}});
  // The notice is shown whether the invoice is ready or not; only its text and the count differ.
  api.showNotice(message, "info", Json::object());
  return Json(message);
}

const Json& settingsOf(const WorkspaceState& state)
{
  // A shared empty object answers for absent settings, so the returned reference stays valid after
  // the call.
  static const Json none = Json::object();
  const Json& all = *state.plugins.settings;
  const auto found = all.find(pluginId);
  // When found, the reference points into the state's settings and must not outlive that state.
  return found == all.end() ? none : *found;
}

} // namespace

EInvoiceSettings storedSettings(const WorkspaceState& state)
{
  return readEInvoiceSettings(settingsOf(state));
}

[[nodiscard]] Result<void> storeAddress(PluginApi& api, const WorkspaceState& state,
                                        const std::string* customerId, const Json& address)
{
  const Json& current = settingsOf(state);
  // Settings that are not an object are replaced by an empty object; every other key is kept as
  // stored.
  Json settings = current.is_object() ? current : Json::object();
  const EInvoiceSettings read = readEInvoiceSettings(current);
  if (customerId == nullptr) {
    settings["sellerAddress"] = toJson(normalizedAddress(address));
  } else {
    // Buyer addresses are taken from the normalised reading of the settings. Existing entries are
    // therefore written back in normalised form, and the given customer id is added or
    // overwritten.
    Json buyers = toJson(read)["buyerAddresses"];
    buyers[*customerId] = toJson(normalizedAddress(address));
    settings["buyerAddresses"] = std::move(buyers);
  }
  // The whole settings object is written back in one call.
  return api.setPluginSettings(std::move(settings));
}

[[nodiscard]] Result<EInvoiceDownload> downloadEInvoice(PluginApi& api, const Json& invoice,
                                                        const EInvoiceModel& model)
{
  const EInvoiceCheck check = checkEInvoice(&model);
  // The trimmed number from the invoice is used in the messages, while the file name comes from
  // the model's invoice number.
  const std::string number = trim(invoiceText(invoice, "number"));
  if (!check.valid())
    return fail("eInvoiceIncomplete", checkAnswer(api.i18n(), number, check));
  EInvoiceDownload download{.fileName = eInvoiceFileName(model.invoiceNumber), .path = {}};
  // The path stays empty until save succeeds; if saving fails, the error is returned and no notice
  // is shown.
  download.path = TRY(api.downloads().save(download.fileName, writeEInvoiceXml(model)));
  api.showNotice(api.i18n().t("eInvoice.downloaded", {{"number", number}}), "success", Json::object());
  return download;
}

PluginManifest eInvoicePlugin()
{
  // Each command id listed here has its handler registered under the same key below.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "eInvoice.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed"})},
      {"enabledByDefault", true},
      {"descriptionKey", "eInvoice.description"},
      {"icon", "file-code"},
      {"guideTopicId", "eInvoice"},
      {"headerActions", Json::array({{{"id", "open-e-invoice"},
                                      {"labelKey", "eInvoice.openEInvoice"},
                                      {"icon", "file-code"},
                                      {"panelId", "e-invoice"},
                                      {"helpId", "tallyhour.e-invoice.open"},
                                      {"order", 45}}})},
      {"panels", Json::array({{{"id", "e-invoice"},
                               {"titleKey", "eInvoice.panelTitle"},
                               {"icon", "file-code"},
                               {"view", "EInvoicePanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}}})},
      {"commands", Json::array({{{"id", "einvoice-check"},
                                 {"labelKey", "eInvoice.checkLabel"},
                                 {"descriptionKey", "eInvoice.checkDescription"},
                                 {"usage", "einvoice-check <invoiceNumber>"}},
                                {{"id", "einvoice-export"},
                                 {"labelKey", "eInvoice.exportLabel"},
                                 {"descriptionKey", "eInvoice.exportDescription"},
                                 {"usage", "einvoice-export <invoiceNumber>"}}})},
  };
  PluginCode code;
  code.commands.emplace("einvoice-check", checkCommand);
  code.commands.emplace("einvoice-export", exportCommand);
  code.hooks.emplace("invoice:created", invoiceCreated);
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

} // namespace tallyhour::e_invoice
