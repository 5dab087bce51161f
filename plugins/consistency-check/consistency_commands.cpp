/*
 * Implements the panel's commands using the check runs kept in the plugin's PanelMemory cache and
 * the settings read from plugin state. The query commands build the view or test a fix value
 * against the latest kept result. The other commands write settings through storeSettings. When a
 * fix or an overlap scope change makes the result stale, they start another check whose result
 * replaces it.
 */
#include "plugins/consistency-check/check_view.hpp"
#include "plugins/consistency-check/commands.generated.hpp"
#include "plugins/consistency-check/consistency_plugin.hpp"
#include "plugins/consistency-check/finding_fixes.hpp"

#include <algorithm>
#include <unordered_set>

// The data quality panel's commands, declared in commands.json beside this file.
namespace tallyhour::consistency_check {
namespace {

// Fails with findingNotFound both when no check has finished and when the latest result has no
// such id.
[[nodiscard]] Result<const Finding*> currentFinding(PluginCommandContext& context, std::string_view id)
{
  const auto outcome = context.cache.get<PanelMemory>().runs.latest();
  const Finding* finding = outcome ? outcome->find(id) : nullptr;
  if (!finding)
    return fail("findingNotFound", context.i18n.t("consistency.fixFailed"));
  return finding;
}

[[nodiscard]] Result<void> rerun(PluginCommandContext& context)
{
  // Runs with the stored overlap scope and no callback.
  return context.cache.get<PanelMemory>().runs.start(context.api, readSettings(context.state()).overlapScope);
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryConsistency& command)
{
  ViewRequest request;
  static constexpr std::array<std::string_view, 5> categories{"customers", "projects", "invoices", "entries",
                                                              "company"};
  // An unknown category falls back to "all", and an unknown severity means no severity filter.
  if (std::ranges::find(categories, command.category) != categories.end())
    request.category = command.category;
  if (command.severity == "error")
    request.severity = Severity::error;
  else if (command.severity == "warning")
    request.severity = Severity::warning;
  else if (command.severity == "tip")
    request.severity = Severity::tip;
  request.showDismissed = command.showDismissed;
  request.open = command.open;
  return checkView(context.cache.get<PanelMemory>().runs, readSettings(context.state()), request,
                   context.store, context.i18n);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryConsistencyFixValid& command)
{
  const auto outcome = context.cache.get<PanelMemory>().runs.latest();
  const Finding* finding = outcome ? outcome->find(command.findingId) : nullptr;
  // Returns false, not an error, when there is no result, no such finding, or a finding that
  // cannot be fixed.
  return Json(finding && finding->fixable && validFixValue(findRule(finding->rule)->fix, command.value));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreRunConsistencyCheck&)
{
  auto settings = readSettings(context.state());
  // The run time is stored first, so if storing fails the check does not start.
  settings.lastRunAt = context.clock.now();
  TRY(storeSettings(context.api, settings));
  TRY(context.cache.get<PanelMemory>().runs.start(context.api, settings.overlapScope));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreApplyConsistencyFix& command)
{
  const Finding* finding = TRY(currentFinding(context, command.findingId));
  // A dismissed finding is not fixed, even though it is still in the result.
  if (readSettings(context.state()).isDismissed(finding->id))
    return fail("findingDismissed", context.i18n.t("consistency.fixFailed"));
  // Copied: the result it belongs to may be replaced while the fix is written.
  const Finding fixed = *finding;
  TRY(applyFix(context.api, fixed, command.value));
  // Settling hides the finding until the rerun's result is kept, which clears the settled list.
  context.cache.get<PanelMemory>().runs.settle(fixed.id);
  TRY(rerun(context));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDismissConsistencyFindings& command)
{
  auto& memory = context.cache.get<PanelMemory>();
  auto settings = readSettings(context.state());
  const std::unordered_set<std::string_view> already(settings.dismissedIssueIds.begin(),
                                                     settings.dismissedIssueIds.end());
  std::vector<std::string> added;
  // Dismisses either one finding or every finding of a rule in the latest result. With neither
  // given, nothing is added but the settings are still stored.
  if (command.findingId) {
    const Finding* finding = TRY(currentFinding(context, *command.findingId));
    if (!already.contains(finding->id))
      added.push_back(finding->id);
  } else if (const auto outcome = memory.runs.latest(); outcome && command.rule) {
    for (const auto& finding : outcome->findings)
      if (finding.rule == *command.rule && !already.contains(finding.id))
        added.push_back(finding.id);
  }
  settings.dismissedIssueIds.insert(settings.dismissedIssueIds.end(), added.begin(), added.end());
  TRY(storeSettings(context.api, settings));
  // Remembered for undo even when empty, which leaves undo with nothing to restore.
  memory.lastDismissed = added;
  return Json(added.size());
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreRestoreConsistencyFindings& command)
{
  auto& memory = context.cache.get<PanelMemory>();
  // Without an id: "Undo" of the last dismissal.
  const auto restored = command.findingId ? std::vector<std::string>{*command.findingId}
                                          : std::exchange(memory.lastDismissed, {});
  const std::unordered_set<std::string_view> taken(restored.begin(), restored.end());
  auto settings = readSettings(context.state());
  const auto before = settings.dismissedIssueIds.size();
  std::erase_if(settings.dismissedIssueIds, [&](const std::string& id) { return taken.contains(id); });
  const auto count = before - settings.dismissedIssueIds.size();
  // Settings are written only when an id was actually removed, and the number of removed ids is
  // returned.
  if (count > 0)
    TRY(storeSettings(context.api, settings));
  return Json(count);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreSetConsistencySettings& command)
{
  auto settings = readSettings(context.state());
  const auto scope = settings.overlapScope;
  if (command.notifyOnStartup)
    settings.notifyOnStartup = *command.notifyOnStartup;
  if (command.overlapScope)
    settings.overlapScope = parseOverlapScope(Json(*command.overlapScope));
  TRY(storeSettings(context.api, settings));
  // The check takes the overlap scope as input but not the start-up notice, so only a scope change
  // reruns it.
  if (settings.overlapScope != scope)
    TRY(rerun(context));
  return Json(nullptr);
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreShowConsistencyInCalendar& command)
{
  const Finding* finding = TRY(currentFinding(context, command.findingId));
  std::vector<std::string> ids;
  // An overlap shows every entry in its cluster and an entry finding shows just that entry. Other
  // finding types cannot be shown and fail.
  if (finding->entityType == EntityType::overlap)
    ids = finding->context["entryIds"].get<std::vector<std::string>>();
  else if (finding->entityType == EntityType::entry)
    ids.push_back(finding->entityId);
  else
    return fail("findingNotFound", context.i18n.t("consistency.fixFailed"));
  TRY(context.api.app().showEntriesInCalendar(ids));
  return Json(nullptr);
}

} // namespace tallyhour::consistency_check
