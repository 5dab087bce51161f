/*
 * Adds, clones, updates, reorders, selects and deletes the projects in state_.projects. Each of
 * these calls except selectProject first checks a capability, then checks its input against the
 * current state, and only then opens a StoreTransaction. Through that transaction records are
 * appended, inserted, replaced or erased and the selected project is set; create, update and
 * delete also queue a project hook there. Positions come from projectPositions_.find, and failures
 * return std::unexpected error codes. Every failure comes before a transaction opens, except in
 * updateProject.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/base/text.hpp"
#include "core/json/json_values.hpp"
#include "core/model/money_limit.hpp"
#include "core/model/normalise.hpp"
#include "core/model/serialise.hpp"

#include <algorithm>

namespace tallyhour {

Result<Project> WorkspaceStore::addProject(std::string_view name)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  std::string trimmed = trim(name);
  if (trimmed.empty())
    return std::unexpected(error("projectNameRequired"));
  Project project;
  project.id = services_.ids.next("project");
  project.name = std::move(trimmed);
  project.createdAt = services_.clock.now();
  StoreTransaction transaction(*this);
  transaction.append(project);
  transaction.selectedProjectId() = project.id;
  transaction.hook("project:created", Json{{"project", toJson(project)}});
  return project;
}

std::string WorkspaceStore::uniqueCopyName(const std::string& name) const
{
  // Both sides go through lowerGerman, so a copy name never equals an existing name up to case.
  const auto taken = [&](const std::string& candidate) {
    const std::string lowered = lowerGerman(candidate);
    return std::any_of(state_.projects.begin(), state_.projects.end(),
                       [&](const Project& project) { return lowerGerman(project.name) == lowered; });
  };
  std::string candidate = services_.i18n.t("projects.copyName", {{"name", name}});
  // The plain copy name is tried first, then the numbered form with 2, 3 and so on until one is
  // free; there are finitely many projects, so the loop ends.
  for (int count = 2; taken(candidate); ++count) {
    candidate =
        services_.i18n.t("projects.copyNameNumbered", {{"name", name}, {"count", std::to_string(count)}});
  }
  return candidate;
}

Result<Project> WorkspaceStore::cloneProject(std::string_view projectId)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  const Project* source = findProject(projectId);
  if (!source)
    return std::unexpected(error("projectNotFound"));
  const Time now = services_.clock.now();
  Project clone = *source;
  clone.id = services_.ids.next("project");
  clone.name = uniqueCopyName(source->name);
  clone.createdAt = now;

  std::vector<Activity> copies;
  // The source's activities are duplicated with fresh ids, the clone's id, the new creation time
  // and no update time; entries are not copied.
  for (const auto& activity : state_.activities) {
    if (activity.projectId != source->id)
      continue;
    Activity copy = activity;
    copy.id = services_.ids.next("activity");
    copy.projectId = clone.id;
    copy.createdAt = now;
    copy.updatedAt.reset();
    copies.push_back(std::move(copy));
  }

  StoreTransaction transaction(*this);
  // The clone is inserted directly after its source's position.
  transaction.insert(*projectPositions_.find(state_.projects, projectId) + 1, clone);
  for (auto& copy : copies)
    transaction.append(std::move(copy));
  // While a timer runs, the selection stays where it is.
  if (!state_.activeTimer)
    transaction.selectedProjectId() = clone.id;
  transaction.hook("project:created", Json{{"project", toJson(clone)}, {"clonedFrom", projectId}});
  return clone;
}

Result<Project> WorkspaceStore::updateProject(std::string_view projectId, const Json& changes)
{
  // Whoever invoices may keep the billing rate of projects they do not own; everything else
  // belongs to the master data.
  const bool rateOnly = changes.is_object() && changes.size() == 1 && changes.contains("hourlyRate");
  if (auto missing = missingCapability(rateOnly ? "invoicing" : "ownMasterData"))
    return std::unexpected(*missing);
  const auto position = projectPositions_.find(state_.projects, projectId);
  if (!position)
    return std::unexpected(error("projectNotFound"));
  StoreTransaction transaction(*this);
  Project updated = state_.projects[*position];
  // Keys are applied one after the other; a refusal keeps what was applied before it.
  const auto refuse = [&](std::string_view code) {
    transaction.replace(*position, updated);
    return std::unexpected(error(code));
  };

  // Keys are handled in this fixed order, not in the JSON's order: name, color, defaultActivityId,
  // hourlyRate, budget, customerId. So a refused customerId still keeps a new name, and no
  // project:updated hook is queued.
  if (const auto name = textMember(changes, "name")) {
    std::string trimmed = trim(*name);
    if (trimmed.empty())
      return refuse("projectNameRequired");
    // A project with invoiced entries cannot be renamed, but resending its current name (after
    // trimming) passes.
    if (trimmed != updated.name && hasInvoicedEntries(updated.id))
      return refuse("projectRenameInvoiced");
    updated.name = std::move(trimmed);
  }
  if (const auto color = changes.find("color"); color != changes.end()) {
    updated.color = normaliseColor(*color);
  }
  if (changes.contains("defaultActivityId")) {
    // Without a text value, the empty string is resolved like any other id; a failed resolution
    // returns its own error code.
    const std::string requested = textMember(changes, "defaultActivityId").value_or("");
    const auto resolved = resolveActivityForProject(requested, updated.id, false);
    if (!resolved)
      return refuse(resolved.error().code);
    updated.defaultActivityId = *resolved;
  }
  if (const auto rate = changes.find("hourlyRate"); rate != changes.end()) {
    // Negative or non-numeric rates become 0, e.g. -5 gives 0; a rate at or above moneyInputLimit
    // is refused.
    const double typed = std::max(0.0, numericValue(*rate).value_or(0));
    if (typed >= moneyInputLimit)
      return refuse("hourlyRateTooLarge");
    updated.hourlyRate = typed;
  }
  if (const auto budget = changes.find("budget"); budget != changes.end()) {
    updated.budget = normaliseBudget(*budget);
  }
  if (changes.contains("customerId")) {
    const std::string customerId = textMember(changes, "customerId").value_or("");
    // An empty or non-text customerId removes the customer; a non-empty one must name an existing
    // customer.
    if (customerId.empty()) {
      updated.customerId.reset();
    } else if (!findCustomer(customerId)) {
      return refuse("selectedCustomerNotFound");
    } else {
      updated.customerId = customerId;
    }
  }
  transaction.replace(*position, updated);
  transaction.hook("project:updated", Json{{"project", toJson(updated)}, {"changes", changes}});
  return updated;
}

Result<std::vector<Project>> WorkspaceStore::moveProject(std::string_view projectId,
                                                         std::optional<std::string_view> beforeProjectId)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  const auto position = projectPositions_.find(state_.projects, projectId);
  if (!position)
    return std::unexpected(error("projectNotFound"));
  std::optional<std::size_t> before;
  if (beforeProjectId) {
    before = projectPositions_.find(state_.projects, *beforeProjectId);
    if (!before)
      return std::unexpected(error("projectNotFound"));
  }
  const std::size_t from = *position;
  // The neighbour's place once the moving project is out of the list.
  const std::size_t target = !before ? state_.projects.size() - 1 : *before > from ? *before - 1 : *before;
  // An unchanged place opens no transaction, and a move never queues a hook.
  if (from != target) {
    StoreTransaction transaction(*this);
    ProjectList& projects = transaction.projects();
    Project moving = projects[from];
    projects.erase(from);
    projects.insert(target, std::move(moving));
  }
  return state_.projects.toVector();
}

Result<void> WorkspaceStore::selectProject(std::string_view projectId)
{
  // While a timer runs, only the timer's project can be selected. This is checked before
  // existence, so an unknown id then fails with timerProjectSwitch.
  if (state_.activeTimer && state_.activeTimer->projectId != projectId) {
    return std::unexpected(error("timerProjectSwitch"));
  }
  if (!findProject(projectId))
    return std::unexpected(error("projectNotFound"));
  if (state_.selectedProjectId != projectId)
    StoreTransaction(*this).selectedProjectId() = std::string(projectId);
  return {};
}

Result<void> WorkspaceStore::deleteProject(std::string_view projectIdView)
{
  // A copy: the caller's text may be the id of the very record removed below.
  const std::string projectId(projectIdView);
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  if (!findProject(projectId))
    return std::unexpected(error("projectNotFound"));
  // The running timer's project and any project with invoiced entries cannot be deleted; all
  // checks run before anything is erased.
  if (state_.activeTimer && state_.activeTimer->projectId == projectId) {
    return std::unexpected(error("projectTimerDelete"));
  }
  if (hasInvoicedEntries(projectId))
    return std::unexpected(error("projectHasInvoicedEntries"));

  StoreTransaction transaction(*this);
  // The project, its activities and the entries indexed under it are removed in one transaction.
  transaction.eraseIf<Project>([&](const Project& project) { return project.id == projectId; });
  transaction.eraseIf<Activity>([&](const Activity& activity) { return activity.projectId == projectId; });
  if (const ProjectEntries* entries = entryIndex_.project(projectId)) {
    // Highest position first: removing one moves only the last entry, never one still to remove.
    std::vector<std::size_t> positions;
    for (const auto& key : entries->byStart)
      positions.push_back(key.second);
    std::sort(positions.rbegin(), positions.rend());
    for (const std::size_t position : positions)
      transaction.removeEntry(position);
  }
  if (state_.selectedProjectId == projectId) {
    // A deleted selection falls to the first project then in state_.projects, or to none when the
    // list is empty.
    transaction.selectedProjectId() =
        state_.projects.empty() ? std::nullopt : std::optional<std::string>(state_.projects.front().id);
  }
  transaction.hook("project:deleted", Json{{"projectId", projectId}});
  return {};
}

} // namespace tallyhour
