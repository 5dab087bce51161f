/*
 * Assembles the tagging plugin's manifest and code. The entry-tagging capability gets read
 * functions that each take a fresh TagBook read. Its write functions are made by writer, which
 * runs an operation inside TagBook::change and reports a refusal as data. The read state also
 * serves as the entry tag lookup. The entry:deleted hook drops the deleted entry's tags and
 * schedules a sweep, and tagErrorMessage turns refusal codes into translated text.
 */
#include "plugins/tagging/tagging_plugin.hpp"

#include "plugins/tagging/tag_book.hpp"

#include <array>
#include <chrono>
#include <utility>

namespace tallyhour::tagging {
namespace {

// The ids of a list argument; anything else is none.
std::vector<std::string> idsOf(const Json& args, std::string_view key)
{
  // A missing key, a non-array or non-object args give an empty list; non-string items are
  // dropped, and the strings are kept untrimmed.
  std::vector<std::string> ids;
  const Json list = args.is_object() ? args.value(key, Json()) : Json();
  if (list.is_array())
    for (const Json& id : list)
      if (id.is_string())
        ids.push_back(id.get<std::string>());
  return ids;
}

std::string textOf(const Json& args, std::string_view key)
{
  // Anything but a string, including a missing key, reads as empty text.
  const Json value = args.is_object() ? args.value(key, Json()) : Json();
  return value.is_string() ? value.get<std::string>() : std::string();
}

// A capability write's answer: a refusal is a value, not a failure of the plugin.
Json writeAnswer(const Result<Changed<bool>>& result)
{
  // Both branches answer the same three keys, so a caller can read ok, error and changed without
  // checking which one came back.
  if (!result)
    return Json{{"ok", false}, {"error", result.error().code}, {"changed", false}};
  return Json{{"ok", true}, {"error", nullptr}, {"changed", result->changed}};
}

template <class Operation> ProviderFunction writer(Operation operation)
{
  // The operation is captured by value, so the returned function keeps it after writer has
  // returned.
  return [operation](const Json& args, PluginApi& api) -> Result<Json> {
    return writeAnswer(TagBook(api).change([&](TagSettings& settings, TagChange& change) -> Result<bool> {
      TRY(operation(settings, args, change));
      return true;
    }));
  };
}

[[nodiscard]] Result<Json> listTags(const Json& args, PluginApi& api)
{
  const auto state = TRY(TagBook(api).read());
  // Archived tags are listed unless includeArchived is exactly false; a missing key or a
  // non-boolean counts as true.
  const Json include = args.is_object() ? args.value("includeArchived", Json(true)) : Json(true);
  Json tags = Json::array();
  for (const Tag* tag : inTagOrder(state->settings(), !include.is_boolean() || include.get<bool>()))
    tags.push_back(tagSummary(*tag));
  return tags;
}

// Only entries that exist: assignments of entries removed without the hook (with their project,
// say) are not theirs to show.
[[nodiscard]] Result<Json> tagsForEntries(const Json& args, PluginApi& api)
{
  const auto state = TRY(TagBook(api).read());
  Json answer = Json::object();
  // An entry the host no longer has gets no key at all, rather than an empty list.
  for (const auto& entryId : idsOf(args, "entryIds")) {
    if (!api.hasEntry(entryId))
      continue;
    Json tags = Json::array();
    for (const Tag* tag : tagsOf(state->settings(), entryId))
      tags.push_back(tagSummary(*tag));
    answer[entryId] = std::move(tags);
  }
  return answer;
}

[[nodiscard]] Result<Json> getFilterTagIds(const Json&, PluginApi& api)
{
  const auto state = TRY(TagBook(api).read());
  const auto filter = state->activeFilter();
  return Json(std::vector<std::string>(filter.begin(), filter.end()));
}

[[nodiscard]] Result<Json> compatibility(const Json&, PluginApi& api)
{
  const auto state = TRY(TagBook(api).read());
  const auto& settings = state->settings();
  // readable is always true, because newer data is still read; reason carries the refusal code
  // only when writing is off.
  return Json{{"readable", true},
              {"writable", settings.writable},
              {"reason", settings.writable ? Json(nullptr) : Json(unsupportedSchemaVersion)},
              {"foundVersion", settings.foundVersion},
              {"supportedVersion", supportedSchemaVersion}};
}

[[nodiscard]] Result<Json> openManager(const Json&, PluginApi& api)
{
  // A failure to open the panel is passed on. "manage" is the panel id the manifest declares.
  TRY(api.app().openPanel("manage", Json::object()));
  return Json{{"ok", true}};
}

// The deleted entry's tags go at once; entries that went without the hook (with their project) are
// swept once the action that removed them is over, not once per entry of a batch.
[[nodiscard]] Result<Json> entryDeleted(const Json& event, PluginApi& api)
{
  // A missing entryId gives empty text, which no stored assignment has as a key, so nothing is
  // removed.
  const std::string entryId = textOf(event, "entryId");
  // Reading first means an entry that carried no tags leads to no write at all.
  const bool carried = TRY(TagBook(api).read())->settings().assignments.contains(entryId);
  if (carried && !api.hasEntry(entryId)) {
    const std::array ids{entryId};
    TRY(TagBook(api).change([&](TagSettings& settings, TagChange& change) -> Result<bool> {
      // Read-only data of a newer schema is left as it is, and false lets the hook go on without a
      // failure.
      if (!settings.writable)
        return false;
      TRY(removeEntryTag(settings, ids, std::nullopt, change));
      return true;
    }));
  }
  auto& apiRef = api;
  // One key with no delay: each deletion in a batch restarts the same debounce, so one sweep runs
  // after the batch. The sweep's own result is ignored.
  const auto scheduled = api.timers().debounce("sweep", std::chrono::milliseconds(0),
                                               [&apiRef] { (void)TagBook(apiRef).sweep(); });
  (void)scheduled; // without host timers the next deletion's own entry is still dropped
  return Json(nullptr);
}

} // namespace

std::string tagErrorMessage(const I18n& i18n, std::string_view code)
{
  // The array size must match the pairs listed; codes are compared by content.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> keys = {{
      {unsupportedSchemaVersion, "tags.errors.unsupportedSchemaVersion"},
      {nameRequired, "tags.errors.nameRequired"},
      {nameTooLong, "tags.errors.nameTooLong"},
      {nameDuplicate, "tags.errors.nameDuplicate"},
      {unknownTag, "tags.errors.unknownTag"},
      {archivedTag, "tags.errors.archivedTag"},
  }};
  for (const auto& [known, key] : keys)
    if (known == code)
      return i18n.t(key);
  // write-failed itself and any unknown code both get the general message.
  return i18n.t("tags.errors.writeFailed");
}

PluginManifest taggingPlugin()
{
  // The header action and the panel use the same id "manage", which openManager also opens.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "tagging.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed", "team_member"})},
      {"enabledByDefault", true},
      {"descriptionKey", "tagging.description"},
      {"icon", "tag"},
      {"guideTopicId", "tagging"},
      {"headerActions", Json::array({{{"id", "open-manager"},
                                      {"labelKey", "tagging.manageTags"},
                                      {"icon", "tag"},
                                      {"panelId", "manage"},
                                      {"helpId", "tallyhour.tagging.manager"},
                                      {"order", 57}}})},
      {"panels", Json::array({{{"id", "manage"},
                               {"titleKey", "tagging.manageTags"},
                               {"icon", "tag"},
                               {"view", "TaggingPanel"},
                               {"contentLayout", "workspace"}}})},
      {"entryTagging", {{"labelKey", "tagging.name"}, {"icon", "tag"}}},
  };
  PluginCode code;
  auto& tagging = code.entryTagging;
  tagging["listTags"] = listTags;
  tagging["tagsForEntries"] = tagsForEntries;
  tagging["getFilterTagIds"] = getFilterTagIds;
  tagging["compatibility"] = compatibility;
  tagging["openManager"] = openManager;
  tagging["setEntryTags"] = writer([](TagSettings& settings, const Json& args, TagChange& change) {
    return setEntryTags(settings, textOf(args, "entryId"), idsOf(args, "tagIds"), change);
  });
  tagging["addEntryTag"] = writer([](TagSettings& settings, const Json& args, TagChange& change) {
    return addEntryTag(settings, idsOf(args, "entryIds"), textOf(args, "tagId"), change);
  });
  tagging["removeEntryTag"] = writer([](TagSettings& settings, const Json& args, TagChange& change) {
    const Json tagId = args.is_object() ? args.value("tagId", Json()) : Json();
    // Only a string tagId names one tag; any other value, or none, removes every tag of the
    // entries.
    return removeEntryTag(settings, idsOf(args, "entryIds"),
                          tagId.is_string() ? std::optional(tagId.get<std::string>()) : std::nullopt, change);
  });
  tagging["copyEntryTags"] = writer([](TagSettings& settings, const Json& args, TagChange& change) {
    return copyEntryTags(settings, textOf(args, "fromId"), idsOf(args, "toIds"), change);
  });
  tagging["setFilterTagIds"] = writer([](TagSettings& settings, const Json& args, TagChange& change) {
    return setFilterTagIds(settings, idsOf(args, "tagIds"), change);
  });
  code.entryTagLookup = [](PluginApi& api) -> Result<std::shared_ptr<const EntryTagLookup>> {
    // The read state itself is handed out as the lookup.
    return TRY(TagBook(api).read());
  };
  code.hooks.emplace("entry:deleted", entryDeleted);
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

} // namespace tallyhour::tagging
