// The timer, the time entries and the views of the main view's work area.

#include "core/entries/entry_notices.hpp"
#include "core/model/serialise.hpp"
#include "core/tags/carry_tags.hpp"
#include "core/tags/tag_filter_source.hpp"
#include "core/timer/timer_notices.hpp"
#include "core/views/blocked_area_list_view.hpp"
#include "core/views/entry_draft_view.hpp"
#include "core/views/evaluation_panel_view.hpp"
#include "core/views/timer_panel_view.hpp"
#include "shell/app/handlers.hpp"

#include <string>
#include <vector>

namespace tallyhour::shell {
namespace {

Json entriesJson(const std::vector<TimeEntry>& entries)
{
  // Keeps the store's order. An empty vector gives [].
  Json list = Json::array();
  for (const auto& entry : entries)
    list.push_back(toJson(entry));
  return list;
}

// The ids of a batch as the page sends them: a list of strings; anything else is refused.
[[nodiscard]] Result<std::vector<std::string>> entryIds(const Json& ids)
{
  std::vector<std::string> list;
  // A non-list and a list holding a non-string give the same code and text. With ["a", 3] the 3
  // ends the parse, and no partial list is returned.
  if (!ids.is_array())
    return fail("invalidEntryIds", "entryIds must be a list of entry ids");
  for (const auto& id : ids) {
    if (!id.is_string())
      return fail("invalidEntryIds", "entryIds must be a list of entry ids");
    list.push_back(id.get<std::string>());
  }
  return list;
}

// A batch's reply: the entries it changed, how many it skipped and the notice that says so.
template <class Notice, class Operation>
Reply batchReply(AppContext& app, const Json& ids, Notice notice, Operation operation)
{
  // The ids are checked before the operation runs, so a malformed batch changes nothing.
  const auto list = entryIds(ids);
  if (!list)
    return refusal(list.error());
  // The notice is built from the same result, in the current language, so its count agrees with
  // changed and skipped.
  return reply(operation(*list), [&](const EntryBatchResult& result) {
    return Json{{"changed", entriesJson(result.changed)},
                {"skipped", result.skipped},
                {"notice", notice(app.i18n(), result)}};
  });
}

} // namespace

Reply handle(AppContext& app, const c::QueryTimerPanel&)
{
  return Reply::success(timerPanelView(app.store(), app.i18n(), app.clock().now()));
}

Reply handle(AppContext& app, const c::QueryEvaluationPanel& command)
{
  // Without arguments the window starts at offset 0 and uses the default limit of
  // EvaluationWindow.
  const EvaluationWindow window{command.offset.value_or(0), command.limit.value_or(EvaluationWindow{}.limit)};
  EvaluationFilters filters = parseEvaluationFilters(command.filters.value_or(Json::object()));
  // The plugins' tag filter replaces whatever tags came from the parsed filters, so the page
  // cannot set tags through filters.
  filters.tags = activeTagFilter(app.plugins());
  return Reply::success(evaluationPanelView(app.store(), app.i18n(), app.clock().now(), filters, window));
}

Reply handle(AppContext& app, const c::QueryEvaluationRange& command)
{
  EvaluationFilters filters = parseEvaluationFilters(command.filters.value_or(Json::object()));
  // The same override as the panel, so a range is chosen among the same rows the panel shows.
  filters.tags = activeTagFilter(app.plugins());
  return Reply::success(
      evaluationRange(app.store(), app.clock().now(), filters, command.anchorId, command.entryId));
}

Reply handle(AppContext& app, const c::QueryEvaluationSelection& command)
{
  // The selection's ids pass the same check as a batch's. A bad list is refused before the store
  // is read.
  const auto ids = entryIds(command.entryIds);
  if (!ids)
    return refusal(ids.error());
  return Reply::success(evaluationSelection(app.store(), *ids));
}

Reply handle(AppContext& app, const c::QueryEntryDraft& command)
{
  return Reply::success(
      entryFormView(app.store(), app.i18n(), app.clock().now(), command.draft, command.change));
}

Reply handle(AppContext& app, const c::CoreStartTimer& command)
{
  // A missing activity is passed as an empty id.
  return reply(app.store().startTimer({command.note, command.activityId.value_or(""), command.billable}),
               asJson);
}

Reply handle(AppContext& app, const c::CoreStopTimer& command)
{
  return reply(app.store().stopTimer(command.stoppedAt), asJson);
}

Reply handle(AppContext& app, const c::CoreRestartEntry& command)
{
  return reply(app.store().restartEntry(command.entryId), asJson);
}

Reply handle(AppContext& app, const c::CoreEnforceBlockedAreas&)
{
  // When nothing was stopped the reply is a success carrying null, not a refusal. Otherwise it
  // carries the stopped entry, the occurrence that stopped it and the notice.
  const auto stopped = app.store().enforceBlockedAreas(std::nullopt);
  if (!stopped)
    return Reply::success(Json(nullptr));
  return Reply::success(Json{{"entry", toJson(stopped->entry)},
                             {"occurrence", occurrenceJson(stopped->occurrence)},
                             {"notice", blockedStopNotice(app.i18n(), *stopped)}});
}

Reply handle(AppContext& app, const c::CoreAddEntry& command)
{
  // The added entry's duration is given in milliseconds from startTime. A missing activity becomes
  // an empty id.
  return reply(app.store().addEntry({command.projectId, command.activityId.value_or(""), command.startTime,
                                     command.durationMs, command.note, command.billable}),
               asJson);
}

Reply handle(AppContext& app, const c::CoreUpdateEntry& command)
{
  return reply(app.store().updateEntry(command.entryId, command.changes), asJson);
}

Reply handle(AppContext& app, const c::CoreDeleteEntry& command)
{
  return reply(app.store().deleteEntry(command.entryId));
}

Reply handle(AppContext& app, const c::CoreBatchUpdateEntries& command)
{
  return batchReply(app, command.entryIds, batchUpdateNotice, [&](const std::vector<std::string>& ids) {
    return app.store().batchUpdateEntries(ids, command.patch);
  });
}

Reply handle(AppContext& app, const c::CoreBatchDeleteEntries& command)
{
  return batchReply(app, command.entryIds, batchDeleteNotice,
                    [&](const std::vector<std::string>& ids) { return app.store().batchDeleteEntries(ids); });
}

Reply handle(AppContext& app, const c::CoreFitEntry& command)
{
  // candidateIds absent or JSON null leaves candidates empty (nullopt). A list that is present
  // must pass entryIds, or the fit is refused before the store is touched.
  std::optional<std::vector<std::string>> candidates;
  if (command.candidateIds && !command.candidateIds->is_null()) {
    auto ids = entryIds(*command.candidateIds);
    if (!ids)
      return refusal(ids.error());
    candidates = std::move(*ids);
  }
  return reply(app.store().fitEntry(command.entryId, candidates), [&](const FitResult& result) {
    Json created = Json::array();
    for (const auto& tail : result.created) {
      // Runs inside the converter, so tags are carried only when the fit succeeded, once for each
      // created entry, from its source id to its new id.
      carryEntryTags(app.plugins(), tail.sourceId, std::array{tail.entry.id});
      created.push_back(Json{{"entry", toJson(tail.entry)}, {"fromId", tail.sourceId}});
    }
    // The notice's text and its informational flag go out as two separate fields of the reply.
    const Notice notice = fitNotice(app.i18n(), result);
    return Json{{"updated", entriesJson(result.updated)},
                {"created", std::move(created)},
                {"removed", entriesJson(result.removed)},
                {"locked", result.locked},
                {"notice", notice.text},
                {"informational", notice.informational}};
  });
}

} // namespace tallyhour::shell
