/*
 * Holds the registered plugins and turns their manifests and code into the JSON lists, commands
 * and hook calls the application uses. The constructor registers each definition in turn; invalid
 * or duplicate ones become diagnostics instead of entries. A plugin contributes when its stored
 * switch (or manifest default) is on and the workspace type is among its declared types. Most
 * getters walk `plugins_` in registration order, skip plugins that do not contribute, and sort by
 * `sortContributions` where order matters. Every call into plugin code goes through `guarded`, and
 * each caller replaces a failed result with its own fallback. Plugin texts are loaded per language
 * into `texts_`, which `translate` consults before the application's `i18n`.
 */
#include "core/plugins/registry.hpp"

#include "core/base/text.hpp"
#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <exception>

namespace tallyhour {
namespace {

// Stripped from ids to form the text namespace, e.g. `tallyhour.timer` gives `timer`; ids without
// it keep their full form.
constexpr std::string_view idPrefix = "tallyhour.";

double orderOf(const Json& object)
{
  const auto found = object.find("order");
  // Missing or non-numeric `order` sorts as 100, so ordered items with smaller values come first.
  return found != object.end() && found->is_number() ? found->get<double>() : 100.0;
}

// Actions, widgets and commands: by `order`, then by plugin id, colon and id.
void sortContributions(Json& list)
{
  // Every list sorted here sets `order` through `orderOf`, so `at("order")` is always a number.
  // Example: order 10 comes before 100; at equal order `a:x` comes before `b:a`.
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    const double orderA = a.at("order").get<double>();
    const double orderB = b.at("order").get<double>();
    if (orderA != orderB)
      return orderA < orderB;
    return a.at("pluginId").get_ref<const std::string&>() + ":" + a.at("id").get_ref<const std::string&>() <
           b.at("pluginId").get_ref<const std::string&>() + ":" + b.at("id").get_ref<const std::string&>();
  });
}

// German alone; English with German; any other language with English.
std::vector<Language> textLanguages(Language language)
{
  // `loadTexts` loads every language of this chain, and resolving falls back along it when a key
  // is missing.
  if (language == Language::de)
    return {Language::de};
  if (language == Language::en)
    return {Language::en, Language::de};
  return {language, Language::en};
}

// The topic a plugin's panels open for help: one of its own help entries when it declares one by
// that id, else the topic as named; null for none.
Json guideTopicOf(const std::string& pluginId, const Json& manifest)
{
  // An empty topic means the panels open no help topic.
  const std::string topic = stringOf(manifest, "guideTopicId");
  if (topic.empty())
    return nullptr;
  const std::string own = helpEntryId(pluginId, topic);
  // Both sides go through `helpEntryId`, so a declared help id and the topic compare in the same
  // qualified form.
  const bool declared = std::ranges::any_of(listOf(manifest, "help"), [&](const Json& entry) {
    return helpEntryId(pluginId, stringOf(entry, "id")) == own;
  });
  return declared ? own : topic;
}

std::string stabilityOf(const Json& manifest)
{
  const std::string stability = stringOf(manifest, "stability");
  // Any other value, including none, reads as `stable`.
  return stability == "beta" || stability == "alpha" ? stability : "stable";
}

} // namespace

const std::string& PluginRegistry::Plugin::id() const
{
  return manifest().at("id").get_ref<const std::string&>();
}

// The plugins come in the order of plugins/CMakeLists.txt; plugins/README.md shows how one is made.
PluginRegistry::PluginRegistry(PluginRegistryContext context, std::vector<PluginManifest> plugins)
    : context_(std::move(context))
{
  // Registration order becomes the order of `plugins_`, which every unsorted list below keeps.
  for (auto& plugin : plugins)
    registerPlugin(std::move(plugin));
}

PluginRegistry::~PluginRegistry()
{
  // Each plugin's session is passed to `refuseOwed` while the registry and its plugins still
  // exist.
  for (const auto& plugin : plugins_)
    refuseOwed(*plugin->session);
}

void PluginRegistry::registerPlugin(PluginManifest definition)
{
  // The id is read before validation so that even a rejected manifest's diagnostic names its
  // plugin.
  const std::string id = manifestId(definition.manifest);
  if (auto valid = validateManifest(definition); !valid) {
    record(id, valid.error().message, valid.error().code);
    return;
  }
  // The first registration of an id wins; later ones only leave a diagnostic.
  if (find(id)) {
    record(id, "Duplicate plugin id: " + id, "invalidPluginManifest");
    return;
  }
  auto plugin = std::make_unique<Plugin>();
  plugin->types = manifestWorkspaceTypes(definition.manifest);
  plugin->textNamespace = id.starts_with(idPrefix) ? id.substr(idPrefix.size()) : id;
  // Only the hooks this application emits are kept.
  std::erase_if(definition.code.hooks,
                [](const auto& hook) { return !isHookName(hook.first) || !hook.second; });
  // Besides unknown hook names, hooks with an empty function were also erased above, so `emitHook`
  // can call any handler it finds.
  plugin->definition = std::move(definition);
  // The API object carries the plugin id and refers back to this registry, which owns it through
  // `plugins_`.
  plugin->api = std::make_unique<PluginApi>(id, *this);
  // The session is shared and holds a pointer to this registry.
  plugin->session = std::make_shared<PluginSession>(PluginSession{this, id, {}, {}, {}, false});
  plugins_.push_back(std::move(plugin));
}

PluginRegistry::Plugin* PluginRegistry::find(std::string_view pluginId) const
{
  // Linear search by id; with duplicates refused, at most one plugin matches.
  const auto found =
      std::ranges::find_if(plugins_, [&](const auto& plugin) { return plugin->id() == pluginId; });
  return found == plugins_.end() ? nullptr : found->get();
}

bool PluginRegistry::isRegistered(std::string_view pluginId) const
{
  return find(pluginId) != nullptr;
}

bool PluginRegistry::isEnabled(std::string_view pluginId) const
{
  const Plugin* plugin = find(pluginId);
  if (!plugin)
    return false;
  // A boolean stored switch wins; any other stored value falls through to `enabledByDefault`,
  // which itself defaults to true.
  const Json& switches = *context_.store.state().plugins.enabled;
  const auto stored = switches.find(pluginId);
  if (stored != switches.end() && stored->is_boolean())
    return stored->get<bool>();
  return flagOf(plugin->manifest(), "enabledByDefault", true);
}

bool PluginRegistry::isAvailable(std::string_view pluginId) const
{
  const Plugin* plugin = find(pluginId);
  // A plugin that declares no workspace types is available in every workspace.
  return plugin && (plugin->types.empty() ||
                    std::ranges::find(plugin->types, context_.workspaceType) != plugin->types.end());
}

bool PluginRegistry::contributes(const Plugin& plugin) const
{
  return isEnabled(plugin.id()) && isAvailable(plugin.id());
}

void PluginRegistry::record(std::string_view pluginId, std::string message, std::string cause)
{
  // Diagnostics are timestamped with the context clock and kept for the registry's lifetime.
  diagnostics_.push_back(
      PluginDiagnostic{std::string(pluginId), std::move(message), std::move(cause), context_.clock.now()});
}

Result<PluginApi*> PluginRegistry::getPluginApi(std::string_view pluginId)
{
  Plugin* plugin = find(pluginId);
  if (!plugin)
    return fail("pluginApiUnavailable", "Plugin API not available for " + std::string(pluginId));
  return plugin->api.get();
}

Result<PluginCache*> PluginRegistry::getPluginCache(std::string_view pluginId)
{
  Plugin* plugin = find(pluginId);
  if (!plugin)
    return fail("pluginApiUnavailable", "Plugin API not available for " + std::string(pluginId));
  return &plugin->cache;
}

// ---- switches

std::string PluginRegistry::getDisableBlocker(std::string_view pluginId)
{
  Plugin* plugin = find(pluginId);
  // An empty reason means the plugin may be switched off.
  if (!plugin || !plugin->definition.code.disableBlocker)
    return {};
  auto reason = guarded<std::string>(*plugin, "disableBlocker",
                                     [&] { return plugin->definition.code.disableBlocker(*plugin->api); });
  // A blocker that fails does not block: it gives the same empty reason as no blocker.
  return reason ? *reason : std::string();
}

PluginAvailability PluginRegistry::checkAvailability(std::string_view pluginId)
{
  Plugin* plugin = find(pluginId);
  if (!plugin || !plugin->definition.code.checkAvailability)
    return {};
  // Texts of all plugins are loaded, not only enabled ones, because the check runs for plugins
  // that are still off and its message may use their texts.
  loadTexts(TextScope::all);
  auto availability = guarded<PluginAvailability>(
      *plugin, "checkAvailability", [&] { return plugin->definition.code.checkAvailability(*plugin->api); });
  // A failing check gives a default-constructed availability.
  return availability ? *availability : PluginAvailability{};
}

Result<std::string> PluginRegistry::switchPlugin(std::string_view pluginId, bool on)
{
  // A plugin this workspace type lacks is reported as unknown, the same as an unregistered id.
  if (!find(pluginId) || !isAvailable(pluginId))
    return fail("pluginNotFound", "Unknown plugin: " + std::string(pluginId));
  if (!on) {
    // Switching off asks the plugin's blocker first; a non-empty reason refuses the switch with
    // that text.
    if (std::string reason = getDisableBlocker(pluginId); !reason.empty())
      return fail("pluginDisableBlocked", reason);
  } else if (!isEnabled(pluginId)) {
    // Switching on runs the check only when the plugin is not already on, so re-enabling an
    // enabled plugin never fails on availability.
    if (const auto availability = checkAvailability(pluginId); !availability.available)
      return fail("pluginUnavailable", availability.message);
  }
  // On a store failure `TRY` returns before any plugin is stopped or text loaded.
  TRY(context_.store.setPluginEnabled(pluginId, on));
  // The switch is stored first so that `stopInactivePlugins` and `loadTexts` see the new state;
  // texts for a newly enabled plugin are then loaded.
  stopInactivePlugins();
  loadTexts();
  // The success result is the translated notice for the user.
  return context_.i18n.t(on ? "plugins.settings.enabled" : "plugins.settings.disabled");
}

// ---- contributions

Json PluginRegistry::getPlugins() const
{
  Json list = Json::array();
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  for (const auto& plugin : plugins_) {
    // Plugins this workspace type lacks are hidden here, unlike `listAllPlugins`.
    if (!isAvailable(plugin->id()))
      continue;
    // `checksAvailability` tells `plugins_view` whether a check exists without running it.
    list.push_back({{"id", plugin->id()},
                    {"name", manifestText(plugin->manifest(), "name", translate)},
                    {"description", manifestText(plugin->manifest(), "description", translate)},
                    {"icon", manifestIcon(plugin->manifest())},
                    {"version", stringOf(plugin->manifest(), "version")},
                    {"stability", stabilityOf(plugin->manifest())},
                    {"enabled", isEnabled(plugin->id())},
                    {"checksAvailability", static_cast<bool>(plugin->definition.code.checkAvailability)}});
  }
  return list;
}

Json PluginRegistry::listAllPlugins() const
{
  // Every registered plugin is listed, whether available, enabled or not.
  Json list = Json::array();
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  for (const auto& plugin : plugins_) {
    list.push_back({{"id", plugin->id()},
                    {"name", manifestText(plugin->manifest(), "name", translate)},
                    {"version", stringOf(plugin->manifest(), "version")},
                    {"stability", stabilityOf(plugin->manifest())},
                    {"enabled", isEnabled(plugin->id())}});
  }
  return list;
}

bool PluginRegistry::readFlag(Plugin& plugin, const Json& action, std::string_view flag, bool fallback)
{
  const std::string id = stringOf(action, "id");
  const auto code = plugin.definition.code.headerActions.find(id);
  const PluginCheck* check = nullptr;
  if (code != plugin.definition.code.headerActions.end()) {
    // Any flag name other than `active` or `disabled` reads the `visible` check.
    check = flag == "active"     ? &code->second.active
            : flag == "disabled" ? &code->second.disabled
                                 : &code->second.visible;
  }
  // Without a code check, the manifest's static value is used, or the fallback when the manifest
  // has none.
  if (!check || !*check)
    return flagOf(action, flag, fallback);
  const auto value = guarded<bool>(plugin, "Header action " + id + " " + std::string(flag),
                                   [&] { return (*check)(*plugin.api); });
  // A failed `visible` keeps the action shown; a failed `active` or `disabled` reads as false.
  return value ? *value : flag == "visible";
}

Json PluginRegistry::getHeaderActions()
{
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  // With no projects every header action is disabled and carries the locked reason, whatever its
  // own state.
  const bool locked = context_.store.state().projects.empty();
  Json list = Json::array();
  for (const auto& plugin : plugins_) {
    if (!contributes(*plugin))
      continue;
    for (const Json& action : listOf(plugin->manifest(), "headerActions")) {
      // Developer-only actions are never listed, and hidden ones are skipped before any other
      // plugin code runs for them.
      if (flagOf(action, "devOnly", false) || !readFlag(*plugin, action, "visible", true))
        continue;
      const std::string id = stringOf(action, "id");
      Json badge = nullptr;
      // A badge function in code takes precedence over the manifest; if it fails or answers
      // anything but a number or string, the badge is null rather than the manifest value.
      if (const auto code = plugin->definition.code.headerActions.find(id);
          code != plugin->definition.code.headerActions.end() && code->second.badge) {
        auto value = guarded<Json>(*plugin, "Header action " + id + " badge",
                                   [&] { return code->second.badge(*plugin->api); });
        badge = value && (value->is_number() || value->is_string()) ? *value : Json(nullptr);
      } else if (action.contains("badge") && (action["badge"].is_number() || action["badge"].is_string())) {
        badge = action["badge"];
      }
      const bool disabled = readFlag(*plugin, action, "disabled", false);
      // Default help id, e.g. plugin `tallyhour.timer` and action `start` give
      // `plugin.tallyhour.timer.start`.
      Json helpId = action.contains("helpId") ? action["helpId"] : Json("plugin." + plugin->id() + "." + id);
      list.push_back({{"key", plugin->id() + ":" + id},
                      {"pluginId", plugin->id()},
                      {"id", id},
                      {"label", manifestText(action, "label", translate)},
                      {"icon", stringOf(action, "icon")},
                      {"panelId", action.contains("panelId") ? action["panelId"] : Json(nullptr)},
                      {"helpId", std::move(helpId)},
                      {"order", orderOf(action)},
                      {"active", readFlag(*plugin, action, "active", false)},
                      {"disabled", locked || disabled},
                      {"disabledReason", locked ? context_.i18n.t("app.noProjects.locked") : std::string()},
                      {"badge", std::move(badge)}});
    }
  }
  // Sorted across all plugins by order, then by `pluginId:id`.
  sortContributions(list);
  return list;
}

Result<void> PluginRegistry::clickHeaderAction(std::string_view pluginId, std::string_view actionId)
{
  Plugin* plugin = find(pluginId);
  const Json* action = nullptr;
  // Only contributing plugins can be clicked; if action ids repeat, the last match is used.
  if (plugin && contributes(*plugin)) {
    for (const Json& candidate : listOf(plugin->manifest(), "headerActions")) {
      if (stringOf(candidate, "id") == actionId)
        action = &candidate;
    }
  }
  if (!action)
    return fail("headerActionNotFound",
                "Unknown header action: " + std::string(pluginId) + ":" + std::string(actionId));
  // The locked check comes after the lookup, so an unknown action is reported as unknown even with
  // no projects.
  if (context_.store.state().projects.empty())
    return fail("headerActionLocked", context_.i18n.t("app.noProjects.locked"));
  // An action with a panel only opens it and never runs `onClick`; without a host `openPanel` it
  // still succeeds.
  if (action->contains("panelId")) {
    if (context_.host.openPanel)
      context_.host.openPanel(pluginId, stringOf(*action, "panelId"), Json::object());
    return {};
  }
  const auto& onClick = plugin->definition.code.headerActions.find(actionId)->second.onClick;
  auto clicked =
      guarded<Json>(*plugin, "Header action " + std::string(actionId), [&] { return onClick(*plugin->api); });
  if (!clicked) {
    // The refusal is the error notice the user sees.
    Error failure = std::move(clicked).error();
    // A failure without a message gets a generic translated one so the notice is never blank.
    if (failure.message.empty())
      failure.message = context_.i18n.t("plugins.actionFailed");
    return std::unexpected(std::move(failure));
  }
  return {};
}

// `list` names the manifest array to read, so entry-panel and calendar-day actions share this
// builder.
Json PluginRegistry::panelActions(std::string_view list) const
{
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  Json actions = Json::array();
  for (const auto& plugin : plugins_) {
    if (!contributes(*plugin))
      continue;
    for (const Json& action : listOf(plugin->manifest(), list)) {
      const std::string id = stringOf(action, "id");
      actions.push_back({{"key", plugin->id() + ":" + id},
                         {"pluginId", plugin->id()},
                         {"id", id},
                         {"label", manifestText(action, "label", translate)},
                         {"icon", stringOf(action, "icon")},
                         {"panelId", stringOf(action, "panelId")},
                         {"order", orderOf(action)}});
    }
  }
  sortContributions(actions);
  return actions;
}

Json PluginRegistry::getEntryPanelActions() const
{
  return panelActions("entryPanelActions");
}

Json PluginRegistry::getCalendarDayActions() const
{
  return panelActions("calendarDayActions");
}

Json PluginRegistry::getPanels() const
{
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  Json panels = Json::array();
  for (const auto& plugin : plugins_) {
    if (!contributes(*plugin))
      continue;
    for (const Json& panel : listOf(plugin->manifest(), "panels")) {
      const std::string id = stringOf(panel, "id");
      // A panel icon that `isIconName` rejects falls back to the plugin's own icon.
      panels.push_back(
          {{"key", plugin->id() + ":" + id},
           {"pluginId", plugin->id()},
           {"id", id},
           {"title", manifestText(panel, "title", translate)},
           {"view", stringOf(panel, "view")},
           {"icon",
            isIconName(stringOf(panel, "icon")) ? stringOf(panel, "icon") : manifestIcon(plugin->manifest())},
           {"navHidden", flagOf(panel, "navHidden", false)},
           {"compact", flagOf(panel, "compact", false)},
           {"wide", flagOf(panel, "wide", false)},
           {"contentLayout", panel.contains("contentLayout") ? panel["contentLayout"] : Json(nullptr)},
           {"guideTopicId", guideTopicOf(plugin->id(), plugin->manifest())}});
    }
  }
  return panels;
}

Json PluginRegistry::findLinkHandler(std::string_view key) const
{
  const auto translate = [this](std::string_view text) { return this->translate(text); };
  for (const auto& plugin : plugins_) {
    // A plugin this workspace's type does not have could be switched on but would show nothing.
    if (!isAvailable(plugin->id()))
      continue;
    // The first available plugin in registration order that declares the key answers; a disabled
    // one is still returned, with `enabled` false.
    for (const Json& link : listOf(plugin->manifest(), "links")) {
      if (stringOf(link, "key") != key)
        continue;
      return Json{{"pluginId", plugin->id()},
                  {"panelId", stringOf(link, "panelId")},
                  {"name", manifestText(plugin->manifest(), "name", translate)},
                  {"enabled", isEnabled(plugin->id())}};
    }
  }
  return nullptr;
}

Json PluginRegistry::getSettingsSections() const
{
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  Json sections = Json::array();
  for (const auto& plugin : plugins_) {
    if (!contributes(*plugin))
      continue;
    for (const Json& section : listOf(plugin->manifest(), "settingsSections")) {
      const std::string id = stringOf(section, "id");
      Json keywords = section.contains("keywords") ? section["keywords"] : Json::array();
      // Keywords may be a plain list or an object keyed by language code; a missing language gives
      // an empty list.
      if (keywords.is_object()) {
        const auto inLanguage = keywords.find(std::string(languageCode(context_.i18n.language())));
        keywords = inLanguage != keywords.end() ? *inLanguage : Json::array();
      }
      // Settings keys carry a `plugin:` prefix that the other contribution keys lack.
      sections.push_back({{"key", "plugin:" + plugin->id() + ":" + id},
                          {"pluginId", plugin->id()},
                          {"id", id},
                          {"label", manifestText(section, "label", translate)},
                          {"hint", manifestText(section, "hint", translate)},
                          {"icon", stringOf(section, "icon")},
                          {"view", stringOf(section, "view")},
                          {"keywords", keywords.is_array() ? keywords : Json::array()}});
    }
  }
  return sections;
}

Json PluginRegistry::getHeaderWidgets()
{
  Json widgets = Json::array();
  for (const auto& plugin : plugins_) {
    if (!contributes(*plugin))
      continue;
    const auto& visibleChecks = plugin->definition.code.headerWidgetVisible;
    for (const Json& widget : listOf(plugin->manifest(), "headerWidgets")) {
      const std::string id = stringOf(widget, "id");
      if (const auto visible = visibleChecks.find(id); visible != visibleChecks.end() && visible->second) {
        const auto shown = guarded<bool>(*plugin, "Header widget " + id + " visible",
                                         [&] { return visible->second(*plugin->api); });
        // A widget is hidden only when its check succeeds and answers false; a failing check keeps
        // it shown.
        if (shown && !*shown)
          continue;
      }
      const std::string placement = stringOf(widget, "placement");
      // Without a placement the widget sits `beside-logo`.
      widgets.push_back({{"key", plugin->id() + ":" + id},
                         {"pluginId", plugin->id()},
                         {"id", id},
                         {"view", stringOf(widget, "view")},
                         {"panelId", widget.contains("panelId") ? widget["panelId"] : Json(nullptr)},
                         {"placement", placement.empty() ? "beside-logo" : placement},
                         {"order", orderOf(widget)}});
    }
  }
  sortContributions(widgets);
  return widgets;
}

Json PluginRegistry::getHelp()
{
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  Json entries = Json::array();
  for (const auto& plugin : plugins_) {
    // Help entries are listed for every registered plugin, even ones that are off or absent here;
    // only their live text depends on contributing.
    const auto& liveTexts = plugin->definition.code.helpLiveText;
    for (const Json& entry : listOf(plugin->manifest(), "help")) {
      const std::string declared = stringOf(entry, "id");
      const std::string id = helpEntryId(plugin->id(), declared);
      std::string live;
      // The code of a plugin that is off or absent here is not run.
      if (const auto function = liveTexts.find(declared);
          function != liveTexts.end() && function->second && contributes(*plugin)) {
        const auto text = guarded<Json>(*plugin, "Help " + id + " live text",
                                        [&] { return function->second(*plugin->api); });
        // A live text that fails or is not a string becomes empty.
        live = text && text->is_string() ? text->get<std::string>() : std::string();
      }
      entries.push_back({{"id", id},
                         {"pluginId", plugin->id()},
                         {"title", manifestText(entry, "title", translate)},
                         {"body", manifestText(entry, "body", translate)},
                         {"live", std::move(live)}});
    }
  }
  return entries;
}

Json PluginRegistry::getWorkspaceHome() const
{
  // The type's name as a JSON string, to compare with the manifest's `workspaceTypes` entries.
  const Json type = std::string(name(context_.workspaceType));
  for (const auto& plugin : plugins_) {
    const Json& home = objectOf(plugin->manifest(), "workspaceHome");
    const Json& types = listOf(home, "workspaceTypes");
    // The first contributing plugin in registration order whose home lists this type wins.
    if (contributes(*plugin) && std::ranges::find(types, type) != types.end())
      return Json{{"pluginId", plugin->id()}, {"view", stringOf(home, "view")}};
  }
  return nullptr;
}

// ---- commands

Json PluginRegistry::getCommands() const
{
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  Json commands = Json::array();
  for (const auto& plugin : plugins_) {
    if (!contributes(*plugin))
      continue;
    for (const Json& command : listOf(plugin->manifest(), "commands")) {
      // Developer-only commands are left out, which also makes them unreachable through
      // `executeCommand`.
      if (flagOf(command, "devOnly", false))
        continue;
      const std::string id = stringOf(command, "id");
      const std::string usage = stringOf(command, "usage");
      Json aliases = Json::array();
      // Non-string aliases are dropped here, so `executeCommand` can read every alias as a string.
      for (const Json& alias : listOf(command, "aliases")) {
        if (alias.is_string())
          aliases.push_back(alias);
      }
      // A command without usage text shows its id as usage.
      commands.push_back({{"pluginId", plugin->id()},
                          {"id", id},
                          {"label", manifestText(command, "label", translate)},
                          {"description", manifestText(command, "description", translate)},
                          {"usage", usage.empty() ? id : usage},
                          {"aliases", std::move(aliases)},
                          {"order", orderOf(command)}});
    }
  }
  sortContributions(commands);
  return commands;
}

Result<Json> PluginRegistry::executeCommand(std::string_view name, const Json& args,
                                            std::string_view rawCommand, std::string_view source)
{
  // Matching ignores case and surrounding spaces, e.g. `" Timer "` finds a command with id
  // `timer`.
  const std::string wanted = lowerGerman(trim(name));
  // Only contributing plugins' commands can match, and the first in sorted order wins when several
  // share a name or alias.
  const Json commands = getCommands();
  const auto matches = [&](const Json& command) {
    if (lowerGerman(trim(command.at("id").get<std::string>())) == wanted)
      return true;
    return std::ranges::any_of(command.at("aliases"), [&](const Json& alias) {
      return lowerGerman(trim(alias.get<std::string>())) == wanted;
    });
  };
  const auto found = std::ranges::find_if(commands, matches);
  if (found == commands.end())
    return fail("unknownCommand", "Unknown command: " + std::string(name));
  Plugin& plugin = *find(found->at("pluginId").get<std::string>());
  const std::string id = found->at("id").get<std::string>();
  // An empty source is recorded as `plugin`.
  const CommandContext context{id, std::string(name), args, std::string(rawCommand),
                               source.empty() ? std::string("plugin") : std::string(source)};
  const auto& execute = plugin.definition.code.commands.find(id)->second;
  return guarded<Json>(plugin, "Command " + id, [&] { return execute(context, *plugin.api); });
}

// ---- hooks

std::vector<Json> PluginRegistry::emitHook(std::string_view name, const Json& payload,
                                           std::optional<std::string_view> onlyPlugin)
{
  std::vector<Json> results;
  // Names outside the application's hook list call nothing and return an empty list.
  if (!isHookName(name))
    return results;
  // A non-object payload is replaced by an empty object; `type` and `at` overwrite any fields of
  // those names.
  Json event = payload.is_object() ? payload : Json::object();
  event["type"] = name;
  event["at"] = context_.clock.now();
  const std::string what = "Hook " + std::string(name);
  for (const auto& plugin : plugins_) {
    if (onlyPlugin && plugin->id() != *onlyPlugin)
      continue;
    const auto handler = plugin->definition.code.hooks.find(name);
    if (handler == plugin->definition.code.hooks.end() || !contributes(*plugin))
      continue;
    // Each handler gets its own copy of the event.
    const Json copy = event;
    auto result = guarded<Json>(*plugin, what, [&] { return handler->second(copy, *plugin->api); });
    // One result per plugin that handled the hook, null where it failed; plugins without a handler
    // or not contributing add nothing.
    results.push_back(result ? std::move(*result) : Json(nullptr));
  }
  return results;
}

// ---- texts

void PluginRegistry::loadTexts(TextScope scope)
{
  // Languages are the outer loop, so every plugin gets the first language of the chain before the
  // fallback.
  for (const Language language : textLanguages(context_.i18n.language())) {
    for (const auto& plugin : plugins_) {
      const auto loader = plugin->definition.code.locales.find(language);
      // Languages already loaded for a plugin are skipped, so repeated calls only load what is
      // new.
      if (loader == plugin->definition.code.locales.end() || plugin->loadedLanguages.contains(language))
        continue;
      // The enabled scope skips plugins that are off or absent here; the all scope loads them too.
      if (scope == TextScope::enabled && !contributes(*plugin))
        continue;
      auto texts = guarded<Json>(*plugin, "Texts " + std::string(languageCode(language)),
                                 [&] { return loader->second(); });
      if (!texts)
        continue; // forgotten, so that the next load tries again
      // Texts are nested under `plugins.<textNamespace>`, e.g. a key `title` of `tallyhour.timer`
      // becomes `plugins.timer.title`.
      const Json catalogue = {{"plugins", {{plugin->textNamespace, *texts}}}};
      if (auto added = texts_.add(language, catalogue.dump()); !added) {
        record(plugin->id(),
               "Texts " + std::string(languageCode(language)) + " failed: " + added.error().message,
               added.error().code);
        continue;
      }
      // The language is marked only after the texts were added, so a failed add is retried on the
      // next load.
      plugin->loadedLanguages.insert(language);
    }
  }
}

std::string PluginRegistry::translate(std::string_view key) const
{
  // Plugin texts are looked up first, then the application's own translations.
  if (const std::string* text = texts_.resolve(context_.i18n.language(), key))
    return *text;
  return context_.i18n.t(key);
}

} // namespace tallyhour
