#pragma once

// A workspace with the mail plugin switched on, its two key stores in memory, a switch for whether
// the workspace is encrypted at rest, and the commands the mail views call.

#include "billing/invoices/invoice_store.hpp"
#include "core/plugins/plugin_commands.hpp"
#include "core/plugins/registry.hpp"
#include "core/storage/settings_store.hpp"
#include "plugins/mail/commands.generated.hpp"
#include "plugins/mail/mail_plugin.hpp"
#include "store_fixture.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tallyhour::mail {

class MailFixture : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    load(workspace());
    std::vector<PluginManifest> plugins;
    plugins.push_back(mailPlugin());
    addPlugins(plugins);
    PluginHost host{[this](std::string_view message, std::string_view kind, const Json&) {
      notices.push_back(std::string(kind) + ": " + std::string(message));
    }};
    // The mail plugin only marks invoices as sent; the other two refuse.
    host.invoices.create = [](std::string_view, const Json&) -> Result<Json> { return fail("notOffered"); };
    host.invoices.cancel = [](std::string_view) -> Result<Json> { return fail("notOffered"); };
    host.openPanel = [this](std::string_view plugin, std::string_view panel, const Json& params) {
      opened.push_back({{"plugin", plugin}, {"panel", panel}, {"params", params}});
    };
    host.invoices.markSent = [this](std::string_view id) {
      return InvoiceStore(*store).markInvoiceSent(id, {});
    };
    host.services.settingsStore = [this]() -> Result<KeyValueStore*> { return &settingsStore; };
    host.services.temporaryStore = [this]() -> KeyValueStore* { return &temporaryStore; };
    host.services.encryptedStorage = [this] { return encrypted; };
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
    ASSERT_TRUE(store->setPluginEnabled(pluginId, true));
    api = *registry->getPluginApi(pluginId);
  }

  // Plugins registered after the mail plugin.
  virtual void addPlugins(std::vector<PluginManifest>& plugins) { (void)plugins; }

  // Three invoices of two customers; the customer's address changed after the second was made.
  virtual std::string workspace() const
  {
    return R"({"company": {"name": "Studio Nord", "email": "office@studio-nord.de"},
               "customers": [{"id": "c1", "name": "ACME", "email": "billing@acme.example"},
                             {"id": "c2", "name": "Globex", "email": ""}],
               "invoices": [
                 {"id": "i1", "number": "RE-2026-001", "projectId": "p1", "projectName": "Website",
                  "issueDate": 1767225600000, "paymentTermDays": 14, "grossTotal": 1190.5, "status": "issued",
                  "sentAt": null, "company": {"name": "Studio Nord", "currency": "EUR"},
                  "customer": {"id": "c1", "name": "ACME", "email": "old@acme.example"}},
                 {"id": "i2", "number": "RE-2026-002", "projectId": "p2", "projectName": "Shop",
                  "issueDate": 1769904000000, "paymentTermDays": 0, "grossTotal": 50, "status": "issued",
                  "sentAt": null, "company": {"name": "Studio Nord"},
                  "customer": {"id": "c2", "name": "Globex", "email": "ap@globex.example"}},
                 {"id": "invoice-preview-p1", "preview": true, "number": "RE-2026-003", "issueDate": 1772323200000,
                  "customer": {"id": "c1", "name": "ACME"}}
               ]})";
  }

  // Settings that pass every check, with a password kept for this session.
  void configure(const Json& changes = Json::object())
  {
    Json settings = {
        {"smtpHost", "mail.tallyhour.test"}, {"smtpPort", 587},   {"smtpSecurity", "starttls"},
        {"smtpUser", "max@example.org"},     {"fromName", "Max"}, {"fromAddress", "max@example.org"}};
    settings.update(changes);
    ASSERT_TRUE(api->setPluginSettings(settings));
    ASSERT_TRUE(run(commands::CoreSaveMailSettings{
        .form = settings, .password = "s3cret pass", .persistent = false, .notice = false}));
  }

  // The context of a command of the mail plugin, or of another plugin registered beside it.
  PluginCommandContext context(std::string_view plugin = pluginId)
  {
    auto target = *pluginCommandTarget(*registry, plugin);
    return PluginCommandContext{.api = target.api,
                                .cache = target.cache,
                                .store = *store,
                                .i18n = i18n,
                                .clock = clock,
                                .revision = 0,
                                .settings = {}};
  }

  template <class Command> Result<Json> run(const Command& command)
  {
    auto commandContext = context();
    return commands::handle(commandContext, command);
  }

  Json stored() const { return *api->getPluginSettings(); }

  SessionStore settingsStore;
  SessionStore temporaryStore;
  bool encrypted = false;
  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  std::vector<std::string> notices;
  std::vector<Json> opened; // the panels opened, with their parameters
};

} // namespace tallyhour::mail
