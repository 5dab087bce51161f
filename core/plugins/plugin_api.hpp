#pragma once

#include "core/base/error.hpp"
#include "core/json/json.hpp"
#include "core/storage/plugin_files.hpp"
#include "core/store/store.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

class PluginRegistry;

// The one door through which a plugin's code reaches the workspace, bound to the plugin's id. Reads
// return copies and writes take copies, so a plugin never holds a reference into the state; every
// change goes through an operation of the store and fails with the store's refusal.
class PluginApi {
public:
  PluginApi(std::string pluginId, PluginRegistry& registry);
  PluginApi(const PluginApi&) = delete;
  PluginApi& operator=(const PluginApi&) = delete;

  const std::string& pluginId() const { return pluginId_; }

  // ---- reading
  Json getStateSnapshot() const;
  Json getProjects() const;
  Json getCustomers() const;
  Json getActivities() const;
  Json getEntries() const;
  Json getInvoices() const;
  Json getCompany() const;
  [[nodiscard]] Result<Json> getProjectActivities(std::string_view projectId, bool includeArchived) const;

  // ---- this plugin's own data
  [[nodiscard]] Result<Json> getPluginSettings() const;
  [[nodiscard]] Result<Json> setPluginSettings(const Json& settings);
  bool isPluginEnabled() const;
  [[nodiscard]] Result<void> setPluginEnabled(bool on);
  [[nodiscard]] Result<Json> getPluginData(std::string_view collection) const;
  [[nodiscard]] Result<Json> setPluginData(std::string_view collection, const Json& records);
  [[nodiscard]] Result<Json> putPluginRecord(std::string_view collection, const Json& record);
  [[nodiscard]] Result<bool> removePluginRecord(std::string_view collection, std::string_view recordId);

  // ---- the tracker: the store's operations, records in and out as JSON
  [[nodiscard]] Result<Json> startTimer(const TimerStart& start);
  [[nodiscard]] Result<Json> stopTimer();
  [[nodiscard]] Result<Json> restartEntry(std::string_view entryId);
  [[nodiscard]] Result<Json> addEntry(const NewEntry& entry);
  [[nodiscard]] Result<Json> updateEntry(std::string_view entryId, const Json& changes);
  [[nodiscard]] Result<void> deleteEntry(std::string_view entryId);
  [[nodiscard]] Result<Json> addProject(std::string_view name);
  [[nodiscard]] Result<Json> updateProject(std::string_view projectId, const Json& changes);
  [[nodiscard]] Result<void> selectProject(std::string_view projectId);
  [[nodiscard]] Result<void> deleteProject(std::string_view projectId);
  [[nodiscard]] Result<Json> getProjectBudgetStatus(std::string_view projectId) const;
  [[nodiscard]] Result<Json> setActivityScope(std::string_view scope);
  [[nodiscard]] Result<Json> addActivity(std::string_view projectId, std::string_view name,
                                         std::optional<bool> billable, const Json& hourlyRate);
  [[nodiscard]] Result<Json> updateActivity(std::string_view activityId, const Json& changes);
  [[nodiscard]] Result<Json> archiveActivity(std::string_view activityId);
  [[nodiscard]] Result<void> deleteActivity(std::string_view activityId);
  [[nodiscard]] Result<Json> addCustomer(const NewCustomer& customer);
  [[nodiscard]] Result<Json> updateCustomer(std::string_view customerId, const Json& changes);
  [[nodiscard]] Result<void> deleteCustomer(std::string_view customerId);
  [[nodiscard]] Result<Json> saveCompany(const Json& changes);
  Json saveSettings(const Json& changes);
  [[nodiscard]] Result<void> clearOrphanInvoiceFlag(std::string_view entryId);
  MasterDataSyncCounts syncManagedMasterData(const Json& catalog, bool keepRates);
  EntrySyncCounts syncManagedEntries(const Json& items);
  LockSyncCounts syncExternalLocks(const std::vector<std::string>& entryIds);
  // The invoice operations, refused with "Invoice API is not available" where the application has
  // none: create (`entryIds` a list of ids, or null for every open entry), cancel, mark as sent.
  [[nodiscard]] Result<Json> createInvoice(std::string_view projectId, const Json& entryIds);
  [[nodiscard]] Result<Json> deleteInvoice(std::string_view invoiceId);
  [[nodiscard]] Result<Json> markInvoiceSent(std::string_view invoiceId);
  // Any plugin's switch, as the store keeps it.
  [[nodiscard]] Result<void> setPluginEnabled(std::string_view pluginId, bool on);

  // ---- group `files`: this plugin's text files in the active workspace
  class Files {
  public:
    explicit Files(PluginApi& api) : api_(api) {}
    [[nodiscard]] Result<void> put(std::string_view name, std::string_view text);
    [[nodiscard]] Result<std::optional<std::string>> get(std::string_view name);
    [[nodiscard]] Result<Json> list(std::string_view prefix);
    [[nodiscard]] Result<void> remove(std::string_view name);

  private:
    [[nodiscard]] Result<PluginFiles> open() const;

    PluginApi& api_;
  };
  Files files() { return Files(*this); }

  // ---- group `workspaces`: refused with "Workspace API is not available" until this build
  // manages several workspaces.
  class Workspaces {
  public:
    [[nodiscard]] Result<Json> list() const;
    [[nodiscard]] Result<Json> active() const;
    [[nodiscard]] Result<Json> create(const Json& workspace);
    [[nodiscard]] Result<void> rename(std::string_view id, std::string_view name);
    [[nodiscard]] Result<void> archive(std::string_view id);
    [[nodiscard]] Result<void> restore(std::string_view id);
    [[nodiscard]] Result<void> remove(std::string_view id);
    [[nodiscard]] Result<void> switchTo(std::string_view id);
  };
  Workspaces workspaces() const { return {}; }

  // ---- group `app`
  class App {
  public:
    explicit App(PluginApi& api) : api_(api) {}
    // Opens one of this plugin's panels with its parameters.
    [[nodiscard]] Result<void> openPanel(std::string_view panelId, const Json& params);
    // Opens this plugin's settings section, or the plugin list when it has no such section.
    [[nodiscard]] Result<void> openSettings(std::string_view sectionId, std::string_view focus);
    // Replaces the workspace with a backup document, as "Restore everything" does but without the
    // dialogs: the safety backup comes first, a refusal leaves everything as it was.
    [[nodiscard]] Result<void> restoreBackup(const Json& document);
    // Opens the week calendar on the entries, lit up.
    [[nodiscard]] Result<void> showEntriesInCalendar(const std::vector<std::string>& entryIds);

  private:
    PluginApi& api_;
  };
  App app() { return App(*this); }

  // ---- other
  void showNotice(std::string_view message, std::string_view kind, const Json& options);

  class Commands {
  public:
    explicit Commands(PluginApi& api) : api_(api) {}
    Json list() const;
    [[nodiscard]] Result<Json> execute(std::string_view name, const Json& args);

  private:
    PluginApi& api_;
  };
  Commands commands() { return Commands(*this); }

  class Plugins {
  public:
    explicit Plugins(const PluginApi& api) : api_(api) {}
    // Every registered plugin: id, translated name, version, stability and its switch.
    Json list() const;

  private:
    const PluginApi& api_;
  };
  Plugins plugins() const { return Plugins(*this); }

private:
  WorkspaceStore& store() const;

  std::string pluginId_;
  PluginRegistry& registry_;
};

} // namespace tallyhour
