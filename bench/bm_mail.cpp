/*
 * Times the opening of the mail plugin's panel over a generated workspace of many invoices.
 * MailWorkspace switches the plugin on, stores its SMTP settings and a sent log through the plugin
 * API, and puts a password into a session store. The registry gets a host whose services hand out
 * that workspace's own session stores. The members are declared in the order loaded, temporary,
 * settings, registry, so the stores already exist when host() runs in the registry's initializer.
 */
#include "bench/loaded_store.hpp"
#include "bench/workspace_generator.hpp"
#include "core/plugins/registry.hpp"
#include "core/storage/settings_store.hpp"
#include "plugins/mail/commands.generated.hpp"
#include "plugins/mail/mail_plugin.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tallyhour::bench {
namespace {

using namespace tallyhour::mail;

// A workspace with this many invoices whose mail plugin is set up, with a password for the session
// and a full sent log of 500 entries that kept 5,000 characters of text each.
struct MailWorkspace {
  explicit MailWorkspace(int invoices) : loaded(generateWorkspaceJson({.invoices = invoices}))
  {
    if (!loaded.store->setPluginEnabled(pluginId, true))
      throw std::runtime_error("the mail plugin could not be switched on");
    Json log = Json::object();
    const auto& stored = loaded.store->state().invoices;
    // The log takes every seventh invoice until it reaches sentLogSize entries or the invoices run
    // out. With 10,000 invoices there are 1,429 candidates, so the size limit decides when it
    // stops.
    for (std::size_t i = 0; i < stored.size() && log.size() < sentLogSize; i += 7)
      log[stored[i].value("id", std::string())] = {{"at", loaded.clock.now() - static_cast<std::int64_t>(i)},
                                                   {"to", "billing@customer.example"},
                                                   {"subject", "Invoice " + std::to_string(i)},
                                                   {"text", std::string(5000, 't')},
                                                   {"attachments", Json::array({"Invoice.pdf"})}};
    // Both the settings and the session password must be stored; if either fails, the constructor
    // throws.
    if (!api().setPluginSettings({{"smtpHost", "mail.example.org"},
                                  {"smtpUser", "max@example.org"},
                                  {"fromAddress", "max@example.org"},
                                  {"sentLog", log}}) ||
        !temporary.set("tallyhour.mail.credentials", R"({"password": "pw"})"))
      throw std::runtime_error("the mail settings were refused");
  }

  PluginApi& api() { return **registry.getPluginApi(pluginId); }

  PluginHost host()
  {
    PluginHost made;
    // These lambdas capture this, so the registry only works while its MailWorkspace is alive and
    // has not moved.
    made.services.temporaryStore = [this]() -> KeyValueStore* { return &temporary; };
    made.services.settingsStore = [this]() -> Result<KeyValueStore*> { return &settings; };
    made.services.encryptedStorage = [] { return false; };
    return made;
  }

  LoadedStore loaded;
  SessionStore temporary;
  SessionStore settings;
  PluginRegistry registry{
      PluginRegistryContext{*loaded.store, loaded.clock, loaded.i18n, WorkspaceType::self_managed, host()},
      [] {
        std::vector<PluginManifest> plugins;
        plugins.push_back(mailPlugin());
        return plugins;
      }()};
};

// Opening the mail panel: left-over secrets checked, the settings and log read and normalised, the
// invoices sorted, the first page of rows written and the newest invoice's composer prefilled.
void BM_MailPanel(benchmark::State& state)
{
  MailWorkspace workspace(static_cast<int>(state.range(0)));
  PluginCache cache;
  PluginCommandContext context{workspace.api(), cache, *workspace.loaded.store, workspace.loaded.i18n,
                               workspace.loaded.clock};
  for (auto _ : state) {
    const auto opened = commands::handle(context, commands::CoreMailViewOpened{});
    auto view = commands::handle(context, commands::QueryMailPanel{});
    // The view must have exactly one of prefill and sent set; both null or both set counts as a
    // failed panel.
    if (!opened || !view || (*view)["prefill"].is_null() == (*view)["sent"].is_null()) {
      state.SkipWithError("the mail panel could not be made");
      return;
    }
    benchmark::DoNotOptimize(view);
  }
}
// Arg(10'000) becomes the number of generated invoices.
BENCHMARK(BM_MailPanel)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tallyhour::bench

BENCHMARK_MAIN();
