/*
 * Validates a plugin manifest against the code the plugin registered, and reads display values out
 * of a manifest. validateManifest checks identity first, then workspace types, then panels, and
 * then everything that can name a panel; it returns the first refusal (invalidPluginManifest) with
 * a message naming the entry. The set of panel ids is built once after the panels have passed, and
 * later checks resolve each `panelId` against it. Checks that need code look up plugin.code under
 * the entry's id. manifestId, manifestIcon and manifestText read leniently and fall back instead
 * of refusing.
 */
#include "core/plugins/manifest.hpp"

#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <set>

namespace tallyhour {
namespace {

bool isText(const Json& object, std::string_view field)
{
  const auto found = object.find(field);
  // A field counts as text only when it is present, a string and not empty.
  return found != object.end() && found->is_string() && !found->get_ref<const std::string&>().empty();
}

// `label` or `labelKey` (and the same for name, title, …).
bool hasText(const Json& object, std::string_view field)
{
  // For "title", either "title" or "titleKey" satisfies the check.
  return isText(object, field) || isText(object, std::string(field) + "Key");
}

std::string textOf(const Json& object, std::string_view field)
{
  // Gives "" for anything isText rejects, so callers can treat "" as absent.
  return isText(object, field) ? object.at(std::string(field)).get<std::string>() : std::string();
}

[[nodiscard]] Result<void> refuse(std::string message)
{
  return fail("invalidPluginManifest", std::move(message));
}

// Each entry of a list needs an id, unique within the list ("Duplicate panel id: x").
[[nodiscard]] Result<void> checkIds(const Json& list, std::string_view kind, std::string_view capitalKind)
{
  std::set<std::string, std::less<>> seen;
  for (const Json& entry : list) {
    // An entry that is not an object is reported as lacking an id.
    if (!entry.is_object() || !isText(entry, "id"))
      return refuse(std::string(capitalKind) + " requires an id");
    const std::string id = textOf(entry, "id");
    // Ids are compared exactly; the second occurrence is the one named.
    if (!seen.insert(id).second)
      return refuse("Duplicate " + std::string(kind) + " id: " + id);
  }
  return {};
}

[[nodiscard]] Result<void> checkPanelReference(const Json& entry,
                                               const std::set<std::string, std::less<>>& panels)
{
  const std::string panelId = textOf(entry, "panelId");
  // A missing panelId reads as "". checkIds never lets a panel have an empty id, so a missing
  // reference is always refused.
  if (!panels.contains(panelId))
    return refuse("Action " + textOf(entry, "id") + " references unknown panel " + panelId);
  return {};
}

[[nodiscard]] Result<void> checkPanels(const Json& manifest)
{
  const Json& panels = listOf(manifest, "panels");
  TRY(checkIds(panels, "panel", "Panel"));
  for (const Json& panel : panels) {
    const std::string id = textOf(panel, "id");
    if (!hasText(panel, "title"))
      return refuse("Panel " + id + " requires a title");
    // The view has no Key alternative, and the message calls it a component.
    if (!isText(panel, "view"))
      return refuse("Panel " + id + " requires a component");
  }
  return {};
}

[[nodiscard]] Result<void> checkHeaderActions(const PluginManifest& plugin,
                                              const std::set<std::string, std::less<>>& panels)
{
  const Json& actions = listOf(plugin.manifest, "headerActions");
  TRY(checkIds(actions, "header action", "Header action"));
  for (const Json& action : actions) {
    const std::string id = textOf(action, "id");
    if (!hasText(action, "label"))
      return refuse("Header action " + id + " requires a label");
    if (!isText(action, "icon"))
      return refuse("Header action " + id + " requires an icon");
    const auto code = plugin.code.headerActions.find(id);
    // Clickable only when the code holds an entry for this id whose onClick is set.
    const bool clickable = code != plugin.code.headerActions.end() && code->second.onClick;
    // At least one of panelId or onClick is needed. Both are allowed, and a given panelId must
    // still name a panel.
    if (!action.contains("panelId") && !clickable)
      return refuse("Header action " + id + " requires onClick or panelId");
    if (action.contains("panelId"))
      TRY(checkPanelReference(action, panels));
  }
  return {};
}

// Entry-panel and calendar-day actions: label, icon and a panel of the plugin.
[[nodiscard]] Result<void> checkPanelActions(const Json& actions, std::string_view kind,
                                             std::string_view capitalKind,
                                             const std::set<std::string, std::less<>>& panels)
{
  TRY(checkIds(actions, kind, capitalKind));
  for (const Json& action : actions) {
    const std::string id = textOf(action, "id");
    if (!hasText(action, "label"))
      return refuse(std::string(capitalKind) + " " + id + " requires a label");
    if (!isText(action, "icon"))
      return refuse(std::string(capitalKind) + " " + id + " requires an icon");
    // Unlike header actions, these always need a panel; a missing panelId is refused.
    TRY(checkPanelReference(action, panels));
  }
  return {};
}

[[nodiscard]] Result<void> checkSettingsSections(const Json& manifest)
{
  const Json& sections = listOf(manifest, "settingsSections");
  TRY(checkIds(sections, "settings section", "Settings section"));
  for (const Json& section : sections) {
    const std::string id = textOf(section, "id");
    if (!hasText(section, "label"))
      return refuse("Settings section " + id + " requires a label");
    if (!isText(section, "icon"))
      return refuse("Settings section " + id + " requires an icon");
    if (!isText(section, "view"))
      return refuse("Settings section " + id + " requires a component");
  }
  return {};
}

[[nodiscard]] Result<void> checkHeaderWidgets(const Json& manifest,
                                              const std::set<std::string, std::less<>>& panels)
{
  const Json& widgets = listOf(manifest, "headerWidgets");
  TRY(checkIds(widgets, "header widget", "Header widget"));
  for (const Json& widget : widgets) {
    const std::string id = textOf(widget, "id");
    if (!isText(widget, "view"))
      return refuse("Header widget " + id + " requires a component");
    // A panelId is optional for widgets, but when given it must name a panel.
    if (widget.contains("panelId") && !panels.contains(textOf(widget, "panelId")))
      return refuse("Header widget " + id + " references unknown panel " + textOf(widget, "panelId"));
    // Placement is optional. When it is present it must equal one of the two texts, and a value
    // that is not a text never does.
    if (const auto placement = widget.find("placement");
        placement != widget.end() && *placement != "beside-logo" && *placement != "panel-edge")
      return refuse("Header widget " + id + " placement must be beside-logo or panel-edge");
  }
  return {};
}

// Help entries are told apart by their full id, so "x" and "<plugin id>.x" are the same entry.
[[nodiscard]] Result<void> checkHelp(const Json& manifest, const std::string& pluginId)
{
  std::set<std::string, std::less<>> seen;
  for (const Json& entry : listOf(manifest, "help")) {
    if (!entry.is_object() || !isText(entry, "id"))
      return refuse("Help entry requires an id");
    const std::string id = textOf(entry, "id");
    // Duplicates are found on the full id: in plugin "p", the entries "x" and "p.x" collide.
    if (!seen.insert(helpEntryId(pluginId, id)).second)
      return refuse("Duplicate help entry id: " + id);
    if (!hasText(entry, "title"))
      return refuse("Help entry " + id + " requires a title");
    if (!hasText(entry, "body"))
      return refuse("Help entry " + id + " requires a body");
  }
  return {};
}

bool listsWorkspaceTypes(const Json& types)
{
  // Needs a non-empty array in which every item parses as a workspace type; repeated types pass.
  return types.is_array() && !types.empty() && std::ranges::all_of(types, [](const Json& type) {
           return type.is_string() && parseWorkspaceType(type.get_ref<const std::string&>());
         });
}

[[nodiscard]] Result<void> checkWorkspaceHome(const Json& manifest)
{
  const auto home = manifest.find("workspaceHome");
  if (home == manifest.end())
    return {};
  if (!home->is_object() || !isText(*home, "view"))
    return refuse("workspaceHome requires a component");
  // A missing list reads as null and fails, so workspaceHome always needs its workspaceTypes.
  if (!listsWorkspaceTypes(home->value("workspaceTypes", Json())))
    return refuse("workspaceHome.workspaceTypes must list self_managed, team_member, team_manager");
  return {};
}

// Links: a key an address fragment can carry, leading to one of the plugin's panels.
[[nodiscard]] Result<void> checkLinks(const Json& manifest, const std::set<std::string, std::less<>>& panels)
{
  for (const Json& link : listOf(manifest, "links")) {
    // An entry that is not an object reads as key "", which isLinkKey refuses.
    const std::string key = link.is_object() ? textOf(link, "key") : std::string();
    if (!isLinkKey(key))
      return refuse("Link key " + key + " is not valid");
    const std::string panelId = textOf(link, "panelId");
    if (!panels.contains(panelId))
      return refuse("Link " + key + " references unknown panel " + panelId);
  }
  return {};
}

[[nodiscard]] Result<void> checkCommands(const PluginManifest& plugin)
{
  const Json& commands = listOf(plugin.manifest, "commands");
  TRY(checkIds(commands, "command", "Command"));
  for (const Json& command : commands) {
    const std::string id = textOf(command, "id");
    if (!hasText(command, "label"))
      return refuse("Command " + id + " requires a label");
    const auto code = plugin.code.commands.find(id);
    // The command needs a set function registered in code.commands under the same id.
    if (code == plugin.code.commands.end() || !code->second)
      return refuse("Command " + id + " requires execute");
  }
  return {};
}

// The required functions of a provider: `what` requires `name`.
template <std::size_t N>
[[nodiscard]] Result<void> checkFunctions(const ProviderCode& code,
                                          const std::array<std::string_view, N>& required,
                                          const std::string& what)
{
  for (const std::string_view name : required) {
    const auto found = code.find(name);
    // The message names the first required function that is missing or unset.
    if (found == code.end() || !found->second)
      return refuse(what + " requires " + std::string(name));
  }
  return {};
}

[[nodiscard]] Result<void> checkCalendarModes(const PluginManifest& plugin)
{
  const Json& modes = listOf(plugin.manifest, "calendarModes");
  TRY(checkIds(modes, "calendar mode", "Calendar mode"));
  for (const Json& mode : modes) {
    const std::string id = textOf(mode, "id");
    if (!hasText(mode, "label"))
      return refuse("Calendar mode " + id + " requires a label");
    const auto code = plugin.code.calendarModes.find(id);
    // A mode with no code entry is checked against an empty set, so the message names the first
    // required function.
    TRY(checkFunctions(code == plugin.code.calendarModes.end() ? ProviderCode{} : code->second,
                       calendarModeFunctions, "Calendar mode " + id));
  }
  return {};
}

// The optional single providers: calendar sync, entry tagging, mail compose.
[[nodiscard]] Result<void> checkProviders(const PluginManifest& plugin,
                                          const std::set<std::string, std::less<>>& panels)
{
  const Json& manifest = plugin.manifest;
  if (const auto sync = manifest.find("calendarSync"); sync != manifest.end()) {
    if (!sync->is_object() || !hasText(*sync, "label"))
      return refuse("calendarSync requires a label");
    // A copy, so adding pushEntries leaves plugin.code unchanged.
    ProviderCode offered = plugin.code.calendarSync;
    if (plugin.code.calendarSyncPushLater)
      offered.try_emplace("pushEntries", [](const Json&, PluginApi&) -> Result<Json> { return nullptr; });
    TRY(checkFunctions(offered, calendarSyncFunctions, "calendarSync"));
    // Pull is optional, but when present it must be an object whose panelId names a panel.
    if (const auto pull = sync->find("pull");
        pull != sync->end() && (!pull->is_object() || !panels.contains(textOf(*pull, "panelId"))))
      return refuse("calendarSync.pull.panelId must name a panel");
  }
  if (const auto tagging = manifest.find("entryTagging"); tagging != manifest.end()) {
    if (!tagging->is_object() || !hasText(*tagging, "label"))
      return refuse("entryTagging requires a label");
    TRY(checkFunctions(plugin.code.entryTagging, entryTaggingFunctions, "entryTagging"));
  }
  // mailCompose needs no label, only an object with a panelId that names a panel.
  if (const auto compose = manifest.find("mailCompose");
      compose != manifest.end() && (!compose->is_object() || !panels.contains(textOf(*compose, "panelId"))))
    return refuse("mailCompose.panelId must reference a panel");
  return {};
}

[[nodiscard]] Result<void> checkWorkspaceTypes(const Json& manifest, const std::string& id)
{
  const auto found = manifest.find("workspaceTypes");
  if (found == manifest.end())
    return {};
  // Unlike manifestWorkspaceTypes, an unknown or non-text entry is refused here.
  if (!listsWorkspaceTypes(*found))
    return refuse("Plugin " + id + " workspaceTypes must list self_managed, team_member, team_manager");
  return {};
}

} // namespace

bool isLinkKey(std::string_view key)
{
  const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
  // Two to 41 characters: a lower-case letter first, then lower-case letters, digits or hyphens.
  // "ab" and "a-1" pass, while "a", "1a" and "Ab" do not.
  return key.size() >= 2 && key.size() <= 41 && key.front() >= 'a' && key.front() <= 'z' &&
         std::ranges::all_of(key, allowed);
}

bool isHookName(std::string_view name)
{
  return std::ranges::find(hookNames, name) != hookNames.end();
}

[[nodiscard]] Result<void> validateManifest(const PluginManifest& plugin)
{
  const Json& manifest = plugin.manifest;
  if (!manifest.is_object())
    return refuse("Plugin manifest must be an object");
  // The id is checked first so that every later message can name the plugin.
  if (!isText(manifest, "id"))
    return refuse("Plugin id is required");
  const std::string id = textOf(manifest, "id");
  if (!hasText(manifest, "name"))
    return refuse("Plugin " + id + " requires a name");
  if (!isText(manifest, "version"))
    return refuse("Plugin " + id + " requires a version");
  TRY(checkWorkspaceTypes(manifest, id));
  TRY(checkPanels(manifest));
  // Built only after checkPanels passed, so every id in the set is non-empty and unique.
  std::set<std::string, std::less<>> panels;
  for (const Json& panel : listOf(manifest, "panels"))
    panels.insert(textOf(panel, "id"));
  TRY(checkHeaderActions(plugin, panels));
  TRY(checkPanelActions(listOf(manifest, "entryPanelActions"), "entry panel action", "Entry panel action",
                        panels));
  TRY(checkPanelActions(listOf(manifest, "calendarDayActions"), "calendar day action", "Calendar day action",
                        panels));
  TRY(checkSettingsSections(manifest));
  TRY(checkHeaderWidgets(manifest, panels));
  TRY(checkHelp(manifest, id));
  TRY(checkWorkspaceHome(manifest));
  TRY(checkLinks(manifest, panels));
  TRY(checkCommands(plugin));
  TRY(checkCalendarModes(plugin));
  TRY(checkProviders(plugin, panels));
  return {};
}

std::string manifestId(const Json& manifest)
{
  // Falls back to "unknown" for a manifest that is not an object or has no text id.
  return manifest.is_object() && isText(manifest, "id") ? textOf(manifest, "id") : "unknown";
}

std::vector<WorkspaceType> manifestWorkspaceTypes(const Json& manifest)
{
  std::vector<WorkspaceType> types;
  // Entries that are not texts or do not parse are skipped. An absent list gives an empty vector.
  for (const Json& type : listOf(manifest, "workspaceTypes")) {
    if (const auto parsed =
            type.is_string() ? parseWorkspaceType(type.get_ref<const std::string&>()) : std::nullopt)
      types.push_back(*parsed);
  }
  return types;
}

std::string helpEntryId(std::string_view pluginId, std::string_view id)
{
  const std::string prefix = std::string(pluginId) + ".";
  // "x" becomes "p.x" and "p.x" stays as it is. The prefix includes the point, so "px" becomes
  // "p.px".
  return id.starts_with(prefix) ? std::string(id) : prefix + std::string(id);
}

bool isIconName(std::string_view name)
{
  // Kebab case; the other weights of the icon set (thin, light, duotone) are not used here.
  if (name.empty() || name.size() > 64 || name.front() < 'a' || name.front() > 'z' || name.back() == '-')
    return false;
  // The name is 1 to 64 characters, starts with a lower-case letter and does not end in '-'; only
  // lower-case letters, digits and hyphens follow.
  const bool kebab = std::ranges::all_of(
      name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
  if (!kebab || name.find("--") != std::string_view::npos)
    return false;
  // Only the suffixes with a hyphen are refused, so "arrow-thin" fails while "thin" alone passes.
  return !name.ends_with("-thin") && !name.ends_with("-light") && !name.ends_with("-duotone");
}

std::string manifestIcon(const Json& manifest)
{
  if (isText(manifest, "icon") && isIconName(textOf(manifest, "icon")))
    return textOf(manifest, "icon");
  // Looks at only the first entry of each list, in this order; an icon found there is returned
  // without the isIconName check.
  for (const std::string_view list :
       {"headerActions", "entryPanelActions", "settingsSections", "calendarModes"}) {
    const Json& entries = listOf(manifest, list);
    if (!entries.empty() && entries.front().is_object() && isText(entries.front(), "icon"))
      return textOf(entries.front(), "icon");
  }
  return "plug";
}

std::string manifestText(const Json& object, std::string_view field,
                         const std::function<std::string(std::string_view key)>& translate)
{
  // A literal text wins over its key. A key is passed to `translate`, and with neither the result
  // is "".
  if (isText(object, field))
    return textOf(object, field);
  const std::string key = textOf(object, std::string(field) + "Key");
  return key.empty() ? std::string() : translate(key);
}

} // namespace tallyhour
