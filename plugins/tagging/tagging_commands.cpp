/*
 * Handlers for the tag manager panel's commands. The query builds its view from a fresh TagBook
 * read. Each write passes a tagging operation to changed, which runs it inside TagBook::change,
 * using the clock's current time where the operation needs one. A refusal comes back as a failure
 * with a translated message.
 */
#include "plugins/tagging/commands.generated.hpp"
#include "plugins/tagging/tag_book.hpp"
#include "plugins/tagging/tag_manager_view.hpp"
#include "plugins/tagging/tag_templates.hpp"
#include "plugins/tagging/tagging_plugin.hpp"

#include <algorithm>

// The tag manager panel's commands, declared in commands.json beside this file.
namespace tallyhour::tagging {
namespace {

// Runs a change of the settings; a refusal reaches the page with its message.
template <class Operation>
[[nodiscard]] Result<Json> changed(PluginCommandContext& context, Operation operation)
{
  // The lambda answers true once the operation has passed; otherwise TRY returns the operation's
  // refusal from it, so change sees the refusal.
  auto done = TagBook(context.api).change([&](TagSettings& settings, TagChange& change) -> Result<bool> {
    TRY(operation(settings, change));
    return true;
  });
  // The code is passed on unchanged and only the message is translated; codes tagErrorMessage does
  // not know get the write-failed text.
  if (!done)
    return fail(done.error().code, tagErrorMessage(context.i18n, done.error().code));
  return Json(nullptr);
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryTagManager& command)
{
  // A failed read is passed on as it is, without a translated message.
  const auto state = TRY(TagBook(context.api).read());
  // Missing fields default to an empty search, sorting by name, and all tags rather than only
  // unused ones.
  const TagManagerRequest request{command.search.value_or(""), parseTagSort(command.sort.value_or("name")),
                                  command.unusedOnly.value_or(false)};
  return tagManagerView(state->settings(), context.i18n, request,
                        [&](std::string_view entryId) { return context.api.hasEntry(entryId); });
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreCreateTag& command)
{
  // The panel's new tags start blue.
  return changed(context, [&](TagSettings& settings, TagChange& change) -> Result<void> {
    TRY(createTag(settings, {.name = command.name, .hue = defaultHue}, context.clock.now(), change));
    return {};
  });
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreRenameTag& command)
{
  return changed(context, [&](TagSettings& settings, TagChange& change) {
    return updateTag(settings, command.tagId, command.name, std::nullopt, context.clock.now(), change);
  });
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreRecolourTag& command)
{
  return changed(context, [&](TagSettings& settings, TagChange& change) {
    return updateTag(settings, command.tagId, std::nullopt, Json(command.hue), context.clock.now(), change);
  });
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreArchiveTag& command)
{
  return changed(context, [&](TagSettings& settings, TagChange& change) {
    return setArchived(settings, command.tagId, command.archived, context.clock.now(), change);
  });
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreToggleFilterTag& command)
{
  return changed(context, [&](TagSettings& settings, TagChange& change) {
    // Toggles on a copy: erase drops every copy of the id, and the id is appended only when there
    // was none. With filter [a, b], toggling b gives [a] and toggling c gives [a, b, c];
    // setFilterTagIds then checks the result.
    std::vector<std::string> ids = settings.filterTagIds;
    if (std::erase(ids, command.tagId) == 0)
      ids.push_back(command.tagId);
    return setFilterTagIds(settings, ids, change);
  });
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreResetTagFilter&)
{
  return changed(context, [&](TagSettings& settings, TagChange& change) {
    // An empty list clears the filter.
    return setFilterTagIds(settings, std::vector<std::string>(), change);
  });
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreAddTemplateTags& command)
{
  std::vector<NewTag> wanted;
  // Only the current language's table is searched, so the tags come in table order. Unknown ids
  // add nothing, and neither does a templateIds that is not an array.
  for (const TemplateGroup& group : templateGroups(context.i18n.language()))
    for (const TagTemplate& item : group.templates)
      if (command.templateIds.is_array() &&
          std::ranges::find(command.templateIds, Json(item.id)) != command.templateIds.end())
        wanted.push_back({.name = std::string(item.name), .hue = item.hue});
  // The count is taken inside the change, and a refusal returns through TRY before the notice, so
  // the notice is built only after success.
  std::size_t created = 0;
  TRY(changed(context, [&](TagSettings& settings, TagChange& change) -> Result<void> {
    created = TRY(createTags(settings, wanted, context.clock.now(), change)).created.size();
    return {};
  }));
  // One gets its own text; any other count, zero included, uses the counted message.
  const std::string notice = created == 1
                                 ? context.i18n.t("tagging.addedOne")
                                 : context.i18n.t("tagging.added", {{"count", std::to_string(created)}});
  return Json{{"notice", notice}};
}

} // namespace tallyhour::tagging
