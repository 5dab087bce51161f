/*
 * Reads the mail context, stores mail settings and declares the mail plugin's manifest with its
 * code hooks. The two readMailContext overloads differ only in where the settings come from: the
 * plugin API's stored record, or the workspace state's copy of all plugin settings. Both ask
 * MailCredentials whether any password exists and ask the API whether the e-invoice plugin is
 * enabled. storeMailSettings is the write path the commands use, and the manifest wires
 * mailComposeReady to the API-reading overload.
 */
#include "plugins/mail/mail_plugin.hpp"

#include "plugins/mail/mail_einvoice.hpp"
#include "plugins/mail/mail_password.hpp"

namespace tallyhour::mail {

[[nodiscard]] Result<MailContext> readMailContext(PluginApi& api)
{
  MailContext context{.settings = normaliseMailSettings(TRY(api.getPluginSettings()))};
  context.hasPassword = TRY(MailCredentials(api).read()).has_value();
  context.eInvoiceOn = api.isPluginEnabled(eInvoicePluginId);
  return context;
}

[[nodiscard]] Result<MailContext> readMailContext(PluginApi& api, const WorkspaceState& state)
{
  // A workspace without a mail record is normalised from this empty object.
  static const Json none = Json::object();
  const Json& all = *state.plugins.settings;
  const auto found = all.find(pluginId);
  MailContext context{.settings = normaliseMailSettings(found == all.end() ? none : *found)};
  // hasPassword is true for a password in any of the three places, whatever its mode.
  context.hasPassword = TRY(MailCredentials(api).read()).has_value();
  context.eInvoiceOn = api.isPluginEnabled(eInvoicePluginId);
  return context;
}

[[nodiscard]] Result<void> storeMailSettings(PluginApi& api, MailSettings settings)
{
  // The device secrets belong to the password's own store, whatever the caller read earlier.
  settings.devicePassword = normaliseMailSettings(TRY(api.getPluginSettings())).devicePassword;
  // The write happens only after the stored record was read; a failing read leaves the stored
  // settings untouched.
  TRY(api.setPluginSettings(toJson(settings)));
  return {};
}

PluginManifest mailPlugin()
{
  // Declares one header action opening the mail panel, and two panels: mail, and compose, which is
  // hidden from navigation and named as the mail composer target. It also declares one settings
  // section with German and English search keywords, and two help entries.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "mail.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed"})},
      {"enabledByDefault", false},
      {"descriptionKey", "mail.description"},
      {"icon", "paper-plane-tilt"},
      {"headerActions", Json::array({{{"id", "open-mail"},
                                      {"labelKey", "mail.openMail"},
                                      {"icon", "paper-plane-tilt"},
                                      {"panelId", "mail"},
                                      {"helpId", "tallyhour.mail.open"},
                                      {"order", 46}}})},
      {"panels", Json::array({{{"id", "mail"},
                               {"titleKey", "mail.panelTitle"},
                               {"icon", "paper-plane-tilt"},
                               {"view", "MailPanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}},
                              {{"id", "compose"},
                               {"titleKey", "mail.composeTitle"},
                               {"icon", "envelope-simple"},
                               {"view", "MailComposePanel"},
                               {"navHidden", true}}})},
      {"mailCompose", {{"panelId", "compose"}}},
      {"settingsSections", Json::array({{{"id", "email"},
                                         {"labelKey", "mail.sectionLabel"},
                                         {"hintKey", "mail.sectionHint"},
                                         {"icon", "paper-plane-tilt"},
                                         {"view", "MailSettingsSection"},
                                         {"keywords",
                                          {{"de", Json::array({"Mail", "SMTP", "Postausgang", "Absender",
                                                               "Vorlage", "Betreff", "Versand"})},
                                           {"en", Json::array({"mail", "SMTP", "outgoing", "sender",
                                                               "template", "subject", "sending"})}}}}})},
      {"help",
       Json::array(
           {{{"id", "status"}, {"titleKey", "mail.help.statusTitle"}, {"bodyKey", "mail.help.statusBody"}},
            {{"id", "open"}, {"titleKey", "mail.help.openTitle"}, {"bodyKey", "mail.help.openBody"}}})},
  };
  PluginCode code;
  // Returns a default-constructed availability without inspecting anything.
  code.checkAvailability = [](PluginApi&) -> Result<PluginAvailability> { return PluginAvailability{}; };
  // Ready once the settings read through the API make the context configured; a read failure is
  // passed on.
  code.mailComposeReady = [](PluginApi& api) -> Result<bool> {
    return TRY(readMailContext(api)).configured();
  };
  // adoptDeviceSecrets from the password code serves as the restore hook for device secrets.
  code.adoptDeviceSecrets = adoptDeviceSecrets;
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

} // namespace tallyhour::mail
