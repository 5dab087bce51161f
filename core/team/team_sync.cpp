/*
 * Brings the workspace in line with data pushed from outside: a catalog of customers, projects and
 * activities, a list of time entries, and a list of entry ids to lock. Each sync reads the JSON
 * defensively, skipping items without a string id or with unusable numbers. It then writes all its
 * changes through one StoreTransaction and returns counts of what was added, updated, archived,
 * removed or locked. Records the sync writes are marked managed, and only managed records are
 * archived or removed when the source stops listing them. An incoming entry whose id is already
 * taken is not added.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tallyhour {
namespace {

// Returns the string at `key`, or an empty string when the key is missing or holds another JSON
// type, so callers treat both cases alike.
std::string textOf(const Json& object, std::string_view key)
{
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The catalog items of one kind that carry a usable id.
std::vector<const Json*> catalogItems(const Json& catalog, std::string_view kind)
{
  std::vector<const Json*> items;
  // The find runs only on an object. A catalog of any other JSON type, or one whose list is
  // missing or not an array, yields no items.
  const auto list = catalog.is_object() ? catalog.find(kind) : catalog.end();
  if (!catalog.is_object() || list == catalog.end() || !list->is_array())
    return items;
  for (const auto& item : *list) {
    // Items that are not objects or lack a non-empty string id are skipped. The returned pointers
    // point into `catalog` and live only as long as it does.
    if (item.is_object() && !textOf(item, "id").empty())
      items.push_back(&item);
  }
  return items;
}

// Returns the number at `key` rounded to the nearest whole Time, or nothing when it is missing,
// not a number, NaN, infinite or larger in size than 8.64e15. For example, 1500.6 gives 1501.
std::optional<Time> finiteTime(const Json& object, std::string_view key)
{
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number())
    return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value) || std::fabs(value) > 8.64e15)
    return std::nullopt;
  return static_cast<Time>(std::llround(value));
}

// The record with `id`, ready to change, or a new one made by `make` at the end of the list.
template <class List, class Make>
auto& upsertById(List& records, const std::string& id, bool& existed, Make make)
{
  // A linear scan by id where the first match wins; `existed` tells the caller whether to count an
  // update or an addition, and `make` runs only when nothing matched.
  for (auto it = records.begin(); it != records.end(); ++it) {
    if (it->id == id) {
      existed = true;
      return records.mutableAt(it.index());
    }
  }
  existed = false;
  records.push_back(make());
  return records.mutableAt(records.size() - 1);
}

} // namespace

// Upserts every catalog customer, project and activity by id, then archives managed projects and
// activities the catalog dropped, and erases dropped managed customers that no project refers to.
// The id sets are built first so that a project's customerId or an activity's projectId is kept
// only when it names a record in this same catalog; any other reference becomes empty.
MasterDataSyncCounts WorkspaceStore::syncManagedMasterData(const Json& catalog, bool keepRates)
{
  MasterDataSyncCounts counts;
  const Time now = services_.clock.now();
  const auto catalogCustomers = catalogItems(catalog, "customers");
  const auto catalogProjects = catalogItems(catalog, "projects");
  const auto catalogActivities = catalogItems(catalog, "activities");
  std::unordered_set<std::string> customerIds, projectIds, activityIds;
  for (const Json* item : catalogCustomers)
    customerIds.insert(textOf(*item, "id"));
  for (const Json* item : catalogProjects)
    projectIds.insert(textOf(*item, "id"));
  for (const Json* item : catalogActivities)
    activityIds.insert(textOf(*item, "id"));
  // Names are trimmed, and an empty or whitespace-only name falls back to the translated
  // placeholder for that kind.
  const auto nameOf = [&](const Json& item, std::string_view unnamedKey) {
    std::string name = trim(textOf(item, "name"));
    return name.empty() ? services_.i18n.t(unnamedKey) : name;
  };
  // One counter per upsert: a catalog of 3 projects, 2 of them already known, adds 1 and updates
  // 2.
  const auto countUpsert = [&](bool existed) { ++(existed ? counts.updated : counts.added); };

  // Every write below goes through this one transaction.
  StoreTransaction transaction(*this);
  bool existed = false;
  for (const Json* item : catalogCustomers) {
    const std::string id = textOf(*item, "id");
    Customer& customer = upsertById(transaction.customers(), id, existed,
                                    [&] { return Customer{.id = id, .createdAt = now}; });
    countUpsert(existed);
    customer.name = nameOf(*item, "names.unnamedCustomer");
    customer.managed = true;
  }

  for (const Json* item : catalogProjects) {
    const std::string id = textOf(*item, "id");
    Project& project =
        upsertById(transaction.projects(), id, existed, [&] { return Project{.id = id, .createdAt = now}; });
    countUpsert(existed);
    project.name = nameOf(*item, "names.unnamedProject");
    // With `keepRates` false, the rate is reset to 0 for new and existing projects alike. With it
    // true, an existing project keeps its rate.
    if (!keepRates)
      project.hourlyRate = 0;
    const std::string customerId = textOf(*item, "customerId");
    project.customerId =
        customerIds.contains(customerId) ? std::optional<std::string>(customerId) : std::nullopt;
    project.managed = true;
    // Any status other than "archived", including a missing one, leaves the project open, so a
    // project the catalog lists as open is reopened here.
    project.archived = textOf(*item, "status") == "archived";
  }

  for (const Json* item : catalogActivities) {
    const std::string id = textOf(*item, "id");
    Activity& activity = upsertById(transaction.activities(), id, existed,
                                    [&] { return Activity{.id = id, .createdAt = now}; });
    countUpsert(existed);
    const std::string projectId = textOf(*item, "projectId");
    activity.projectId =
        projectIds.contains(projectId) ? std::optional<std::string>(projectId) : std::nullopt;
    activity.name = nameOf(*item, "names.unnamedActivity");
    // With `keepRates` false every catalog activity becomes billable. With it true, the activity
    // keeps the billable flag it already had, which for a new activity is the one Activity{}
    // starts with.
    activity.billable = !(keepRates && !activity.billable);
    activity.hourlyRate.reset();
    activity.archived = textOf(*item, "status") == "archived";
    activity.updatedAt = now;
    activity.managed = true;
  }

  // Managed records the catalog dropped are archived rather than removed, and only those not yet
  // archived are counted, so repeating a sync with the same catalog adds nothing here.
  counts.archived += static_cast<int>(transaction.updateIf<Project>(
      [&](const Project& project) {
        return project.managed && !project.archived && !projectIds.contains(project.id);
      },
      [](Project& project) { project.archived = true; }));
  counts.archived += static_cast<int>(transaction.updateIf<Activity>(
      [&](const Activity& activity) {
        return activity.managed && !activity.archived && !activityIds.contains(activity.id);
      },
      [&](Activity& activity) {
        activity.archived = true;
        activity.updatedAt = now;
      }));
  // A managed customer the catalog dropped is erased only when no project in state_ still names
  // it.
  transaction.eraseIf<Customer>([&](const Customer& customer) {
    return customer.managed && !customerIds.contains(customer.id) &&
           std::none_of(state_.projects.begin(), state_.projects.end(),
                        [&](const Project& project) { return project.customerId == customer.id; });
  });

  // If no project is selected, or the selected one is archived, the first project that is not
  // archived is selected, or none when all are archived.
  transaction.activityScope() = ActivityScope::mixed;
  const Project* selected = selectedProject();
  if (!selected || selected->archived) {
    const auto firstOpen = std::find_if(state_.projects.begin(), state_.projects.end(),
                                        [](const Project& project) { return !project.archived; });
    transaction.selectedProjectId() =
        firstOpen == state_.projects.end() ? std::nullopt : std::optional<std::string>(firstOpen->id);
  }
  return counts;
}

// Makes the managed entries match `items`: changed ones are rewritten in place, unchanged ones are
// left alone, those missing from `items` are erased and new ids are appended. Invoiced entries are
// never changed or erased; `counts.locked` reports how many of them the source changed or dropped.
EntrySyncCounts WorkspaceStore::syncManagedEntries(const Json& items)
{
  EntrySyncCounts counts;
  const Time now = services_.clock.now();

  // The accepted incoming items as the fields a managed entry takes from them, by id.
  std::vector<TimeEntry> incoming;
  std::unordered_map<std::string, std::size_t> incomingById;
  if (items.is_array()) {
    for (const auto& item : items) {
      if (!item.is_object())
        continue;
      TimeEntry fields;
      fields.id = textOf(item, "id");
      fields.projectId = textOf(item, "projectId");
      const auto start = finiteTime(item, "startTime");
      const auto duration = finiteTime(item, "durationMs");
      // An item is dropped unless it has an id, a project the store knows, and numeric start and
      // duration values within range.
      if (fields.id.empty() || !findProject(fields.projectId) || !start || !duration)
        continue;
      const std::string activityId = textOf(item, "activityId");
      const Activity* activity = activityId.empty() ? nullptr : findActivity(activityId);
      // The activity is kept only when it exists and either has no project or belongs to the
      // item's project. Otherwise the entry gets no activity, but the item itself is still
      // accepted.
      if (activity && (!activity->projectId || *activity->projectId == fields.projectId)) {
        fields.activityId = activity->id;
      }
      fields.startTime = *start;
      fields.durationMs = std::max<Time>(0, *duration);
      fields.note = textOf(item, "note");
      const auto billable = item.find("billable");
      // The entry is billable unless the item holds the boolean false; a missing or non-boolean
      // value counts as billable.
      fields.billable = !(billable != item.end() && billable->is_boolean() && !billable->get<bool>());
      fields.managedGroup = textOf(item, "group");
      // When an id repeats, the later item replaces the earlier one but keeps its position. For
      // example, ids a, b, a give two entries: a (taken from the third item), then b.
      const auto [position, inserted] = incomingById.emplace(fields.id, incoming.size());
      if (inserted) {
        incoming.push_back(std::move(fields));
      } else {
        incoming[position->second] = std::move(fields);
      }
    }
  }
  // Compares only the fields taken from an item, so updatedAt and the invoice fields never make an
  // entry look changed.
  const auto sameFields = [](const TimeEntry& a, const TimeEntry& b) {
    return a.projectId == b.projectId && a.activityId == b.activityId && a.startTime == b.startTime &&
           a.durationMs == b.durationMs && a.note == b.note && a.billable == b.billable &&
           a.managedGroup == b.managedGroup;
  };

  // In place, so only the chunks holding managed entries are touched: the user's own entries, usually
  // nearly all of them, stay shared with the last saved snapshot.
  std::unordered_set<std::string> existingIds;
  // This set includes managed entries too. An incoming id that matches one of them is handled by
  // the update pass and must not be appended again.
  for (const auto& entry : state_.entries)
    existingIds.insert(entry.id);
  const auto updateFor = [&](const TimeEntry& entry) -> const TimeEntry* {
    const auto match = incomingById.find(entry.id);
    return match == incomingById.end() ? nullptr : &incoming[match->second];
  };
  for (const auto& entry : state_.entries) {
    // Counted before the transaction starts. An invoiced managed entry is reported as locked when
    // the source dropped or changed it, since the passes below leave it as it is.
    if (entry.managed && entry.invoiced) {
      const TimeEntry* update = updateFor(entry);
      if (!update || !sameFields(entry, *update))
        ++counts.locked;
    }
  }
  StoreTransaction transaction(*this);
  // Both passes skip invoiced entries. The update predicate only admits entries with a match, so
  // the updater's updateFor never returns null.
  counts.removed = static_cast<int>(transaction.eraseEntriesIf(
      [&](const TimeEntry& entry) { return entry.managed && !entry.invoiced && !updateFor(entry); }));
  counts.updated = static_cast<int>(transaction.updateEntriesIf(
      [&](const TimeEntry& entry) {
        const TimeEntry* update = entry.managed && !entry.invoiced ? updateFor(entry) : nullptr;
        return update && !sameFields(entry, *update);
      },
      [&](TimeEntry& entry) {
        const TimeEntry& update = *updateFor(entry);
        entry.projectId = update.projectId;
        entry.activityId = update.activityId;
        entry.startTime = update.startTime;
        entry.durationMs = update.durationMs;
        entry.note = update.note;
        entry.billable = update.billable;
        entry.managedGroup = update.managedGroup;
        entry.updatedAt = now;
      }));
  for (auto& fields : incoming) {
    // An id already used by an entry of the user's own stays with that entry.
    if (existingIds.contains(fields.id))
      continue;
    fields.createdAt = now;
    fields.managed = true;
    transaction.appendEntry(std::move(fields));
    ++counts.added;
  }
  return counts;
}

// Locks the entries named in `entryIds` that are not yet invoiced, and unlocks externally locked
// entries the list no longer names. Locking marks an entry invoiced with no invoice id; unlocking
// clears both. A named entry that is already invoiced without an external lock is left alone.
LockSyncCounts WorkspaceStore::syncExternalLocks(const std::vector<std::string>& entryIds)
{
  LockSyncCounts counts;
  const std::unordered_set<std::string> locked(entryIds.begin(), entryIds.end());
  StoreTransaction(*this).updateEntriesIf(
      [&](const TimeEntry& entry) {
        const bool wanted = locked.contains(entry.id);
        return (entry.externalLock && !wanted) || (wanted && !entry.invoiced);
      },
      [&](TimeEntry& entry) {
        if (entry.externalLock) {
          entry.invoiced = false;
          entry.invoiceId.reset();
          entry.externalLock = false;
          ++counts.unlocked;
        } else {
          entry.invoiced = true;
          entry.invoiceId.reset();
          entry.externalLock = true;
          ++counts.locked;
        }
      });
  return counts;
}

// Clears the invoiced flag of an entry whose invoiceId names no stored invoice, or that has no
// invoiceId at all. The call is refused when the entry is unknown, its invoice still exists or the
// flag comes from an external lock.
Result<void> WorkspaceStore::clearOrphanInvoiceFlag(std::string_view entryId)
{
  const auto position = entryIndex_.position(state_.entries, entryId);
  if (!position)
    return std::unexpected(error("entryNotFound"));
  const TimeEntry* entry = &state_.entries[*position];
  const bool invoiceExists =
      entry->invoiceId &&
      std::any_of(state_.invoices.begin(), state_.invoices.end(), [&](const Json& invoice) {
        const auto id = invoice.find("id");
        return id != invoice.end() && *id == *entry->invoiceId;
      });
  if (invoiceExists || entry->externalLock)
    return std::unexpected(error("entryInvoicedLocked"));
  // The entry is copied, and the copy replaces it at the same position.
  TimeEntry changed = *entry;
  changed.invoiced = false;
  changed.invoiceId.reset();
  changed.updatedAt = services_.clock.now();
  StoreTransaction(*this).replaceEntry(*position, std::move(changed));
  return {};
}

} // namespace tallyhour
