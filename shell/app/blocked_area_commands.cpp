// Blocked areas: the dialog's draft, the list of the coming days and the operations.

#include "core/model/serialise.hpp"
#include "core/views/blocked_area_draft_view.hpp"
#include "core/views/blocked_area_list_view.hpp"
#include "shell/app/handlers.hpp"

namespace tallyhour::shell {
Reply handle(AppContext& app, const c::QueryBlockedAreas&)
{
  // The list of coming days is measured from the app clock's "now".
  return Reply::success(blockedAreaListView(app.store(), app.i18n(), app.clock().now()));
}

Reply handle(AppContext& app, const c::QueryBlockedAreaDraft& command)
{
  // The dialog's view is recomputed from the current draft and the change the user is making.
  return Reply::success(blockedAreaFormView(app.store(), app.clock().now(), command.draft, command.change));
}

Reply handle(AppContext& app, const c::CoreAddBlockedArea& command)
{
  // `asJson` serialises the stored area for the reply; a store refusal becomes a refusal.
  return reply(app.store().addBlockedArea(command.area), asJson);
}

Reply handle(AppContext& app, const c::CoreUpdateBlockedArea& command)
{
  return reply(app.store().updateBlockedArea(command.areaId, command.changes), asJson);
}

Reply handle(AppContext& app, const c::CoreSetBlockedAreaLocked& command)
{
  return reply(app.store().setBlockedAreaLocked(command.areaId, command.locked), asJson);
}

Reply handle(AppContext& app, const c::CoreDeleteBlockedArea& command)
{
  // Answers with no payload; only success or the store's refusal.
  return reply(app.store().deleteBlockedArea(command.areaId));
}

Reply handle(AppContext& app, const c::CoreChangeBlockedOccurrence& command)
{
  // Addresses a single occurrence by area id and date, giving its new start and duration.
  return reply(app.store().changeBlockedOccurrence(command.areaId, command.date, command.startTime,
                                                   command.durationMs),
               asJson);
}

Reply handle(AppContext& app, const c::CoreDeleteBlockedOccurrence& command)
{
  return reply(app.store().deleteBlockedOccurrence(command.areaId, command.date));
}

// Takes the same arguments as an occurrence change but goes through moveBlockedSeries.
Reply handle(AppContext& app, const c::CoreMoveBlockedSeries& command)
{
  return reply(
      app.store().moveBlockedSeries(command.areaId, command.date, command.startTime, command.durationMs),
      asJson);
}

} // namespace tallyhour::shell
