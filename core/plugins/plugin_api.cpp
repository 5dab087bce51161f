/*
 * Gives one plugin its view of the app, scoped by the plugin id and the registry it was built
 * with. Reads come from the registry's workspace store, and store records go out as fresh JSON
 * built with `toJson`. Writes pass the plugin id to the store, so the plugin touches only its own
 * settings, data and files. Invoices, files, backups, panels, settings pages, the calendar and
 * notices go through the registry's host callbacks, and a missing callback turns into an error
 * code rather than a crash. The nested `Files`, `App`, `Commands` and `Plugins` helpers reach
 * these through `api_`, while every `Workspaces` call fails.
 */
#include "core/plugins/plugin_api.hpp"

#include "core/model/serialise.hpp"
#include "core/plugins/registry.hpp"
#include "core/views/master_data_views.hpp"

namespace tallyhour {
namespace {

// Turns each record into JSON with `toJson` and keeps the input order; an empty list gives an
// empty JSON array, never null.
template <class List> Json listJson(const List& records)
{
  Json list = Json::array();
  for (const auto& record : records)
    list.push_back(toJson(record));
  return list;
}

// A store result with its record as JSON: the plugin gets its own copy.
template <class T> [[nodiscard]] Result<Json> asJson(Result<T> result)
{
  // The store's error is passed on unchanged, so the plugin sees the same code and message the
  // store produced.
  if (!result)
    return std::unexpected(std::move(result).error());
  return toJson(*result);
}

// Shared by every `Workspaces` method, so they all refuse with the same `workspaceApiUnavailable`
// code.
[[nodiscard]] Result<void> workspacesUnavailable()
{
  return fail("workspaceApiUnavailable", "Workspace API is not available");
}

} // namespace

// Only a reference to the registry is kept, so the registry must outlive this object.
PluginApi::PluginApi(std::string pluginId, PluginRegistry& registry)
    : pluginId_(std::move(pluginId)), registry_(registry)
{
}

WorkspaceStore& PluginApi::store() const
{
  return registry_.store();
}

// ---- reading

Json PluginApi::getStateSnapshot() const
{
  // Round-trips through the workspace serialiser, so the plugin gets the same JSON shape a saved
  // workspace has, not the typed state that `stateSnapshot` returns.
  return Json::parse(serialiseWorkspace(store().state()));
}

WorkspaceState PluginApi::stateSnapshot() const
{
  return store().state();
}

WorkspaceType PluginApi::workspaceType() const
{
  return registry_.workspaceType();
}

Json PluginApi::getProjects() const
{
  return listJson(store().state().projects);
}

Json PluginApi::getCustomers() const
{
  return listJson(store().state().customers);
}

Json PluginApi::getActivities() const
{
  return listJson(store().state().activities);
}

Json PluginApi::getEntries() const
{
  return listJson(store().state().entries);
}

bool PluginApi::hasEntry(std::string_view entryId) const
{
  return store().findEntry(entryId) != nullptr;
}

Json PluginApi::getInvoices() const
{
  Json list = Json::array();
  // Invoices are already stored as JSON, so they are copied into a new array as they are, without
  // a `toJson` step.
  for (const Json& invoice : store().state().invoices)
    list.push_back(invoice);
  return list;
}

Json PluginApi::getCompany() const
{
  return toJson(store().state().company);
}

Result<Json> PluginApi::getProjectActivities(std::string_view projectId, bool includeArchived) const
{
  // An unknown project id fails here, so the plugin gets an error instead of an empty activity
  // list.
  TRY(store().requireProject(projectId));
  return listJson(store().getProjectActivities(projectId, includeArchived));
}

// ---- own data

Result<Json> PluginApi::getPluginSettings() const
{
  return store().getPluginSettings(pluginId_);
}

Result<void> PluginApi::setPluginSettings(Json settings)
{
  return store().setPluginSettings(pluginId_, std::move(settings));
}

const Json* PluginApi::peekPluginSettings() const
{
  // Looks up this plugin's id in the stored settings object and returns a pointer into the store's
  // state instead of a copy. It gives null when nothing is stored under the id.
  const Json& all = *store().state().plugins.settings;
  const auto found = all.find(pluginId_);
  return found == all.end() ? nullptr : &*found;
}

Result<void> PluginApi::updatePluginSettings(const std::function<void(Json& settings)>& change)
{
  return store().updatePluginSettings(pluginId_, change);
}

Result<PluginCache*> PluginApi::cache() const
{
  return registry_.getPluginCache(pluginId_);
}

bool PluginApi::isPluginEnabled() const
{
  return registry_.isEnabled(pluginId_);
}

bool PluginApi::isPluginEnabled(std::string_view pluginId) const
{
  // For another plugin, being enabled is not enough: it must also be available. The no-argument
  // overload above checks only whether this plugin is enabled.
  return registry_.isEnabled(pluginId) && registry_.isAvailable(pluginId);
}

Result<void> PluginApi::setPluginEnabled(bool on)
{
  // Goes through the two-argument overload so that inactive plugins are stopped after the store
  // changes.
  return setPluginEnabled(pluginId_, on);
}

Result<Json> PluginApi::getPluginData(std::string_view collection) const
{
  return store().getPluginData(pluginId_, collection);
}

Result<Json> PluginApi::setPluginData(std::string_view collection, const Json& records)
{
  return store().setPluginData(pluginId_, collection, records);
}

Result<Json> PluginApi::putPluginRecord(std::string_view collection, const Json& record)
{
  return store().putPluginRecord(pluginId_, collection, record);
}

Result<bool> PluginApi::removePluginRecord(std::string_view collection, std::string_view recordId)
{
  return store().removePluginRecord(pluginId_, collection, recordId);
}

// ---- tracker

Result<Json> PluginApi::startTimer(const TimerStart& start)
{
  return asJson(store().startTimer(start));
}

Result<Json> PluginApi::stopTimer()
{
  return asJson(store().stopTimer(std::nullopt));
}

Result<Json> PluginApi::restartEntry(std::string_view entryId)
{
  return asJson(store().restartEntry(entryId));
}

Result<Json> PluginApi::addEntry(const NewEntry& entry)
{
  return asJson(store().addEntry(entry));
}

[[nodiscard]] Result<EntriesAdded> PluginApi::addEntries(const std::vector<NewEntry>& entries)
{
  return store().addEntries(entries);
}

Result<Json> PluginApi::updateEntry(std::string_view entryId, const Json& changes)
{
  return asJson(store().updateEntry(entryId, changes));
}

Result<void> PluginApi::deleteEntry(std::string_view entryId)
{
  return store().deleteEntry(entryId);
}

Result<void> PluginApi::reshapeEntries(const std::vector<EntryReshape>& reshaped,
                                       const std::vector<std::string>& removed)
{
  // The store's result value is dropped here; the plugin learns only whether the reshape
  // succeeded.
  TRY(store().reshapeEntries(reshaped, removed));
  return {};
}

Result<Json> PluginApi::addProject(std::string_view name)
{
  return asJson(store().addProject(name));
}

Result<Json> PluginApi::updateProject(std::string_view projectId, const Json& changes)
{
  return asJson(store().updateProject(projectId, changes));
}

Result<void> PluginApi::selectProject(std::string_view projectId)
{
  return store().selectProject(projectId);
}

Result<void> PluginApi::deleteProject(std::string_view projectId)
{
  return store().deleteProject(projectId);
}

Result<Json> PluginApi::getProjectBudgetStatus(std::string_view projectId) const
{
  TRY(store().requireProject(projectId));
  const auto status = store().getProjectBudgetStatus(projectId);
  // A known project that has no budget status yields JSON null. An unknown project has already
  // failed at the line above.
  return status ? toJson(*status) : Json(nullptr);
}

Result<Json> PluginApi::setActivityScope(std::string_view scope)
{
  auto set = store().setActivityScope(scope);
  if (!set)
    return std::unexpected(std::move(set).error());
  // The plugin receives the name of the scope the store actually set, as a JSON string.
  return Json(name(*set));
}

Result<Json> PluginApi::addActivity(std::string_view projectId, std::string_view name,
                                    std::optional<bool> billable, const Json& hourlyRate)
{
  return asJson(store().addActivity(projectId, name, billable, hourlyRate));
}

Result<Json> PluginApi::updateActivity(std::string_view activityId, const Json& changes)
{
  return asJson(store().updateActivity(activityId, changes));
}

Result<Json> PluginApi::archiveActivity(std::string_view activityId)
{
  return asJson(store().archiveActivity(activityId));
}

Result<void> PluginApi::deleteActivity(std::string_view activityId)
{
  return store().deleteActivity(activityId);
}

Result<Json> PluginApi::addCustomer(const NewCustomer& customer)
{
  return asJson(store().addCustomer(customer));
}

Result<Json> PluginApi::updateCustomer(std::string_view customerId, const Json& changes)
{
  return asJson(store().updateCustomer(customerId, changes));
}

Result<void> PluginApi::deleteCustomer(std::string_view customerId)
{
  return store().deleteCustomer(customerId);
}

Result<Json> PluginApi::saveCompany(const Json& changes)
{
  return asJson(store().saveCompany(changes));
}

Json PluginApi::saveSettings(const Json& changes)
{
  return toJson(store().saveSettings(changes));
}

Result<void> PluginApi::clearOrphanInvoiceFlag(std::string_view entryId)
{
  return store().clearOrphanInvoiceFlag(entryId);
}

MasterDataSyncCounts PluginApi::syncManagedMasterData(const Json& catalog, bool keepRates)
{
  return store().syncManagedMasterData(catalog, keepRates);
}

EntrySyncCounts PluginApi::syncManagedEntries(const Json& items)
{
  return store().syncManagedEntries(items);
}

LockSyncCounts PluginApi::syncExternalLocks(const std::vector<std::string>& entryIds)
{
  return store().syncExternalLocks(entryIds);
}

namespace {

// All three invoice callbacks must be present, even though each caller uses only one. If any is
// missing, every invoice call fails with `invoiceApiUnavailable`.
[[nodiscard]] Result<const PluginInvoices*> invoiceApi(const PluginRegistry& registry)
{
  const PluginInvoices& invoices = registry.host().invoices;
  if (!invoices.create || !invoices.cancel || !invoices.markSent)
    return fail("invoiceApiUnavailable", "Invoice API is not available");
  return &invoices;
}

} // namespace

Result<Json> PluginApi::createInvoice(std::string_view projectId, const Json& entryIds)
{
  // `TRY` either unwraps the callback table or returns its error straight away, before `create` is
  // reached.
  return TRY(invoiceApi(registry_))->create(projectId, entryIds);
}

Result<Json> PluginApi::deleteInvoice(std::string_view invoiceId)
{
  return TRY(invoiceApi(registry_))->cancel(invoiceId);
}

Result<Json> PluginApi::markInvoiceSent(std::string_view invoiceId)
{
  return TRY(invoiceApi(registry_))->markSent(invoiceId);
}

Result<void> PluginApi::setPluginEnabled(std::string_view pluginId, bool on)
{
  // The store is changed first and only then does the registry stop inactive plugins, so the
  // registry sees the new enabled state. A failed store call skips the stop step.
  TRY(store().setPluginEnabled(pluginId, on));
  registry_.stopInactivePlugins();
  return {};
}

// ---- files

Result<PluginFiles> PluginApi::Files::open() const
{
  // Each file operation asks the host for a new `PluginFiles` through this factory; a host without
  // one refuses with `fileApiUnavailable`.
  if (!api_.registry_.host().files)
    return fail("fileApiUnavailable", "File API is not available");
  return api_.registry_.host().files();
}

Result<void> PluginApi::Files::put(std::string_view name, std::string_view text)
{
  auto files = TRY(open());
  // The plugin id is passed with every name, so a plugin can only address files under its own id.
  return files.write(api_.pluginId_, name, text);
}

Result<std::optional<std::string>> PluginApi::Files::get(std::string_view name)
{
  auto files = TRY(open());
  return files.read(api_.pluginId_, name);
}

Result<Json> PluginApi::Files::list(std::string_view prefix)
{
  auto files = TRY(open());
  const auto listed = TRY(files.list(api_.pluginId_, prefix));
  Json list = Json::array();
  // Each listed file becomes an object with `name`, `size` and `updatedAt`; an empty listing gives
  // an empty array.
  for (const auto& file : listed)
    list.push_back({{"name", file.name}, {"size", file.size}, {"updatedAt", file.updatedAt}});
  return list;
}

Result<void> PluginApi::Files::remove(std::string_view name)
{
  auto files = TRY(open());
  return files.remove(api_.pluginId_, name);
}

// ---- workspaces

Result<Json> PluginApi::Workspaces::list() const
{
  // Every workspace call refuses with `workspaceApiUnavailable`, whatever arguments it gets.
  return std::unexpected(workspacesUnavailable().error());
}

Result<Json> PluginApi::Workspaces::active() const
{
  return std::unexpected(workspacesUnavailable().error());
}

Result<Json> PluginApi::Workspaces::create(const Json& /*workspace*/)
{
  return std::unexpected(workspacesUnavailable().error());
}

Result<void> PluginApi::Workspaces::rename(std::string_view /*id*/, std::string_view /*name*/)
{
  return workspacesUnavailable();
}

Result<void> PluginApi::Workspaces::archive(std::string_view /*id*/)
{
  return workspacesUnavailable();
}

Result<void> PluginApi::Workspaces::restore(std::string_view /*id*/)
{
  return workspacesUnavailable();
}

Result<void> PluginApi::Workspaces::remove(std::string_view /*id*/)
{
  return workspacesUnavailable();
}

Result<void> PluginApi::Workspaces::switchTo(std::string_view /*id*/)
{
  return workspacesUnavailable();
}

// ---- app

Result<void> PluginApi::App::restoreBackup(const Json& document)
{
  // A host without a backup callback refuses; a failure from the restore itself is passed on by
  // `TRY`.
  if (!api_.registry_.host().restoreBackup)
    return fail("appApiUnavailable", "Backups cannot be restored here");
  TRY(api_.registry_.host().restoreBackup(document));
  return {};
}

Result<void> PluginApi::App::openPanel(std::string_view panelId, const Json& params)
{
  const Json panels = api_.registry_.getPanels();
  // Only panels registered under this plugin's id count. Plugin `a` asking for a panel id that
  // belongs to plugin `b` gets `unknownPanel`.
  const bool own = std::ranges::any_of(panels, [&](const Json& panel) {
    return panel.at("pluginId") == api_.pluginId_ && panel.at("id") == panelId;
  });
  if (!own)
    return fail("unknownPanel", "Unknown panel " + std::string(panelId) + " of plugin " + api_.pluginId_);
  // Ownership is checked before host support, so an unknown panel is reported as unknown even on a
  // host that cannot open panels.
  if (!api_.registry_.host().openPanel)
    return fail("appApiUnavailable", "Panels cannot be opened here");
  // Params that are not a JSON object, null included, are replaced by an empty object before they
  // reach the host.
  api_.registry_.host().openPanel(api_.pluginId_, panelId, params.is_object() ? params : Json::object());
  return {};
}

Result<void> PluginApi::App::openSettings(std::string_view sectionId, std::string_view focus)
{
  if (!api_.registry_.host().openSettings)
    return fail("appApiUnavailable", "Settings cannot be opened here");
  // Settings keys take the form `plugin:<plugin id>:<section>`; for example, plugin `sync` with
  // section `main` looks for `plugin:sync:main`.
  const std::string key = "plugin:" + api_.pluginId_ + ":" + std::string(sectionId);
  const Json sections = api_.registry_.getSettingsSections();
  const bool known =
      std::ranges::any_of(sections, [&](const Json& section) { return section.at("key") == key; });
  // A section that is not registered does not fail: the host opens the general `plugins` page
  // instead, with the same focus.
  api_.registry_.host().openSettings(known ? key : "plugins", focus);
  return {};
}

Result<void> PluginApi::App::showEntriesInCalendar(const std::vector<std::string>& entryIds)
{
  if (!api_.registry_.host().showEntriesInCalendar)
    return fail("appApiUnavailable", "The calendar cannot be opened here");
  api_.registry_.host().showEntriesInCalendar(entryIds);
  return {};
}

// ---- other

const Clock& PluginApi::clock() const
{
  return registry_.clock();
}

const I18n& PluginApi::i18n() const
{
  return registry_.i18n();
}

void PluginApi::showNotice(std::string_view message, std::string_view kind, const Json& options)
{
  // Any other kind is sent as `info`; for example, `warning` reaches the host as `info`. A host
  // without `showNotice` drops the notice silently.
  const bool knownKind = kind == "success" || kind == "info" || kind == "error";
  if (registry_.host().showNotice)
    registry_.host().showNotice(message, knownKind ? kind : "info", options);
}

Json PluginApi::Commands::list() const
{
  return api_.registry_.getCommands();
}

Result<Json> PluginApi::Commands::execute(std::string_view name, const Json& args)
{
  return api_.registry_.executeCommand(name, args, name);
}

Json PluginApi::Plugins::list() const
{
  return api_.registry_.listAllPlugins();
}

} // namespace tallyhour
