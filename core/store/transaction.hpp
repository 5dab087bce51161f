#pragma once

#include "core/store/state_change.hpp"
#include "core/store/store.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyhour {

// The list of a workspace state that holds records of a type, and the key it is stored under.
template <class Record> struct RecordList;
template <> struct RecordList<Project> {
  static constexpr StateKey key = StateKey::projects;
  static ProjectList& of(WorkspaceState& state) { return state.projects; }
};
template <> struct RecordList<Activity> {
  static constexpr StateKey key = StateKey::activities;
  static ActivityList& of(WorkspaceState& state) { return state.activities; }
};
template <> struct RecordList<Customer> {
  static constexpr StateKey key = StateKey::customers;
  static CustomerList& of(WorkspaceState& state) { return state.customers; }
};
template <> struct RecordList<BlockedArea> {
  static constexpr StateKey key = StateKey::blockedAreas;
  static BlockedAreaList& of(WorkspaceState& state) { return state.blockedAreas; }
};

// One operation's write access to the store's state. Everything it hands out for writing is
// recorded (a whole value by its key, a single record with its id), so what an operation publishes
// is exactly what it touched and no operation lists its changes by hand. The change is published
// when the transaction ends; an operation that refuses before its first write publishes nothing.
// Entries change only through the entry members, which keep the store's entry index in step; so do
// plugin records through the plugin record members.
class StoreTransaction {
public:
  explicit StoreTransaction(WorkspaceStore& store) : store_(store) {}
  ~StoreTransaction();
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  // What this transaction has recorded so far.
  const StateChange& change() const { return change_; }

  // A plugin hook that tells of this change; sent once the change is published.
  void hook(std::string name, Json payload) { hooks_.emplace_back(std::move(name), std::move(payload)); }

  // ---- whole values
  ProjectList& projects() { return whole(StateKey::projects, state().projects); }
  ActivityList& activities() { return whole(StateKey::activities, state().activities); }
  CustomerList& customers() { return whole(StateKey::customers, state().customers); }
  std::optional<std::string>& selectedProjectId()
  {
    return whole(StateKey::selectedProjectId, state().selectedProjectId);
  }
  ActivityScope& activityScope() { return whole(StateKey::activityScope, state().activityScope); }
  std::optional<ActiveTimer>& activeTimer() { return whole(StateKey::activeTimer, state().activeTimer); }
  CompanyProfile& company() { return whole(StateKey::company, state().company); }
  AppSettings& settings() { return whole(StateKey::settings, state().settings); }
  PluginStore& plugins() { return whole(StateKey::plugins, state().plugins); }

  // ---- single records of projects, activities, customers and blocked areas
  template <class Record> void append(Record record)
  {
    change_.addRecord(RecordList<Record>::key, record.id);
    RecordList<Record>::of(state()).push_back(std::move(record));
  }
  template <class Record> void insert(std::size_t position, Record record)
  {
    change_.addRecord(RecordList<Record>::key, record.id);
    RecordList<Record>::of(state()).insert(position, std::move(record));
  }
  // Writes `record` at `position` unless it equals what is there.
  template <class Record> void replace(std::size_t position, Record record)
  {
    auto& list = RecordList<Record>::of(state());
    if (list[position] == record)
      return;
    change_.addRecord(RecordList<Record>::key, record.id);
    list.mutableAt(position) = std::move(record);
  }
  template <class Record> void erase(std::size_t position)
  {
    auto& list = RecordList<Record>::of(state());
    change_.addRecord(RecordList<Record>::key, list[position].id);
    list.erase(position);
  }
  template <class Record, class Matches> std::size_t eraseIf(Matches matches)
  {
    return RecordList<Record>::of(state()).eraseIf([&](const Record& record) {
      if (!matches(record))
        return false;
      change_.addRecord(RecordList<Record>::key, record.id);
      return true;
    });
  }
  template <class Record, class Matches, class Update> std::size_t updateIf(Matches matches, Update update)
  {
    return RecordList<Record>::of(state()).updateIf([&](const Record& record) { return matches(record); },
                                                    [&](Record& record) {
                                                      change_.addRecord(RecordList<Record>::key, record.id);
                                                      update(record);
                                                    });
  }

  // ---- entries
  void appendEntry(TimeEntry entry);
  // Writes `entry` at `position` unless it equals what is there.
  void replaceEntry(std::size_t position, TimeEntry entry);
  // Moves the last entry into the freed place: the list is unordered.
  void removeEntry(std::size_t position);
  template <class Matches> std::size_t eraseEntriesIf(Matches matches)
  {
    const auto removed = state().entries.eraseIf([&](const TimeEntry& entry) {
      if (!matches(entry))
        return false;
      change_.addRecord(StateKey::entries, entry.id);
      return true;
    });
    reindex_ = reindex_ || removed > 0;
    return removed;
  }
  template <class Matches, class Update> std::size_t updateEntriesIf(Matches matches, Update update)
  {
    const auto updated = state().entries.updateIf([&](const TimeEntry& entry) { return matches(entry); },
                                                  [&](TimeEntry& entry) {
                                                    change_.addRecord(StateKey::entries, entry.id);
                                                    update(entry);
                                                  });
    reindex_ = reindex_ || updated > 0;
    return updated;
  }

  // ---- invoices, which keep the store's invoice index in step
  void appendInvoice(Json invoice);
  // Writes `invoice` at `position` unless it equals what is there.
  void replaceInvoice(std::size_t position, Json invoice);
  // Keeps the order of the others: the list is in creation order.
  void eraseInvoice(std::size_t position);

  // ---- plugin records, which keep the store's plugin record index in step; a missing collection
  // is created
  void setPluginRecords(std::string_view pluginId, std::string_view collection, PluginRecordList records);
  void appendPluginRecord(std::string_view pluginId, std::string_view collection, Json record);
  // The record keeps its id, so its position in the index stays.
  void replacePluginRecord(std::string_view pluginId, std::string_view collection, std::size_t position,
                           Json record);
  // Removes the records with this id at these positions (ascending); the others keep their order.
  void erasePluginRecords(std::string_view pluginId, std::string_view collection, std::string_view id,
                          const std::vector<std::size_t>& positions);

private:
  WorkspaceState& state() { return store_.state_; }
  PluginRecordList& pluginRecords(std::string_view pluginId, std::string_view collection);
  template <class Value> Value& whole(StateKey key, Value& value)
  {
    change_.add(key);
    return value;
  }

  WorkspaceStore& store_;
  StateChange change_;
  // Set by bulk changes of the entries; the index is rebuilt once, when the transaction ends.
  bool reindex_ = false;
  std::vector<std::pair<std::string, Json>> hooks_;
};

} // namespace tallyhour
