// The entries' tags as the entry lists and the header draw them, and the writes they make, through
// the active entry tagging.
#include "core/tags/entry_tag_view.hpp"
#include "shell/app/handlers.hpp"

#include <algorithm>

namespace tallyhour::shell {
namespace {

// A list of entry ids as the page sends it; anything else is refused.
[[nodiscard]] Result<std::vector<std::string>> tagTargets(const Json& ids)
{
  const bool valid =
      ids.is_array() && std::ranges::all_of(ids, [](const Json& id) { return id.is_string(); });
  if (!valid)
    return fail("invalidEntryIds", "entryIds must be a list of entry ids");
  return ids.get<std::vector<std::string>>();
}

} // namespace

Reply handle(AppContext& app, const c::QueryEntryTagSlots& command)
{
  const auto ids = tagTargets(command.entryIds);
  if (!ids)
    return refusal(ids.error());
  return Reply::success(entryTagSlots(app.plugins(), app.i18n(), *ids));
}

Reply handle(AppContext& app, const c::QueryEntryTagMenu& command)
{
  const auto ids = tagTargets(command.entryIds);
  if (!ids)
    return refusal(ids.error());
  return Reply::success(entryTagMenu(app.plugins(), app.i18n(), *ids));
}

Reply handle(AppContext& app, const c::QueryTagFilterBar&)
{
  return Reply::success(tagFilterBar(app.plugins(), app.i18n()));
}

Reply handle(AppContext& app, const c::CoreSetEntryTag& command)
{
  const auto ids = tagTargets(command.entryIds);
  if (!ids)
    return refusal(ids.error());
  return reply(setEntryTag(app.plugins(), app.i18n(), *ids, command.tagId, command.on));
}

Reply handle(AppContext& app, const c::CoreRemoveEntryTags& command)
{
  const auto ids = tagTargets(command.entryIds);
  if (!ids)
    return refusal(ids.error());
  return reply(removeEntryTags(app.plugins(), app.i18n(), *ids));
}

Reply handle(AppContext& app, const c::CoreSetTagFilter& command)
{
  return reply(setTagFilter(app.plugins(), app.i18n(), command.tagIds));
}

Reply handle(AppContext& app, const c::CoreOpenTagManager&)
{
  static_cast<void>(app.plugins().callEntryTagging("openManager", Json::object()));
  return Reply::success();
}

} // namespace tallyhour::shell
