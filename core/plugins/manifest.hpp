#pragma once

#include "core/base/error.hpp"
#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/tags/entry_tags.hpp"
#include "core/workspaces/capabilities.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour {

class PluginApi;

// The names a plugin may hook into; handlers for any other name are dropped at registration.
inline constexpr std::array<std::string_view, 15> hookNames = {
    "app:ready",        "timer:started",   "timer:stopped",   "entry:created",    "entry:updated",
    "entry:deleted",    "project:created", "project:updated", "project:deleted",  "customer:changed",
    "activity:changed", "invoice:created", "invoice:deleted", "settings:changed", "mail:sent"};
bool isHookName(std::string_view name);

// A deep link's key: a lower-case letter followed by 1 to 40 lower-case letters, digits or hyphens.
bool isLinkKey(std::string_view key);

// Plugin code reports failures as values; the registry also catches what escapes a plugin as an
// exception, records it and goes on.
using PluginFunction = std::function<Result<Json>(PluginApi& api)>;
using PluginCheck = std::function<Result<bool>(PluginApi& api)>;
using HookHandler = std::function<Result<Json>(const Json& event, PluginApi& api)>;

// What a command receives besides the plugin's API.
struct CommandContext {
  std::string id;
  std::string name;
  Json args;
  std::string rawCommand;
  std::string source;
};
using CommandHandler = std::function<Result<Json>(const CommandContext& context, PluginApi& api)>;

// The texts of one language as nested objects whose leaves are texts, under the plugin's namespace.
using TextLoader = std::function<Result<Json>()>;

struct PluginAvailability {
  bool available = true;
  std::string message;
  std::string hint;
  Json guide; // null, or {title, intro, steps}
};
using AvailabilityCheck = std::function<Result<PluginAvailability>(PluginApi& api)>;
// A reason against switching the plugin off, or "" when it may go.
using DisableBlocker = std::function<Result<std::string>(PluginApi& api)>;
// Takes over the plugin's device secrets from a restored backup, kept for this session or
// permanently; answers whether it took any.
using SecretAdopter = std::function<Result<bool>(const Json& secrets, bool persistent, PluginApi& api)>;

// The live parts of a header action; each is optional. A declared boolean in the manifest applies
// where the function is missing.
struct HeaderActionCode {
  PluginFunction onClick;
  PluginCheck active;
  PluginCheck disabled;
  PluginCheck visible;
  PluginFunction badge; // a number or a text; null for none
};

// One function of a provider (a calendar mode, the calendar sync, the entry tagging): its
// arguments in, its answer out.
using ProviderFunction = std::function<Result<Json>(const Json& args, PluginApi& api)>;
// A provider's functions by name (`items`, `pushEntries`, `listTags`, …).
using ProviderCode = std::map<std::string, ProviderFunction, std::less<>>;
// A provider function that answers later, once, through `reply` on the UI thread: one that waits for
// the plugin's requests.
using ProviderReply = std::function<void(Result<Json>)>;
using DeferredProviderFunction = std::function<void(const Json& args, PluginApi& api, ProviderReply reply)>;
// The entry tagging's typed answer for the views: the filter and the first hues without a call per
// entry. A tagging without one is asked through its JSON functions.
using EntryTagLookupFunction = std::function<Result<std::shared_ptr<const EntryTagLookup>>(PluginApi& api)>;

// The code of a plugin, keyed by the ids its manifest declares.
struct PluginCode {
  std::map<std::string, HeaderActionCode, std::less<>> headerActions; // by action id
  std::map<std::string, CommandHandler, std::less<>> commands;        // by command id
  std::map<std::string, HookHandler, std::less<>> hooks;              // by hook name
  std::map<Language, TextLoader> locales;
  AvailabilityCheck checkAvailability;
  DisableBlocker disableBlocker;
  std::map<std::string, ProviderCode, std::less<>> calendarModes; // by mode id
  ProviderCode calendarSync;                                      // when `calendarSync` is declared
  DeferredProviderFunction calendarSyncPushLater; // `pushEntries` answering later, in place of calendarSync's
  ProviderCode entryTagging;                      // when `entryTagging` is declared
  EntryTagLookupFunction entryTagLookup;          // optional beside `entryTagging`
  PluginCheck mailComposeReady;                   // optional beside `mailCompose`
  SecretAdopter adoptDeviceSecrets;
  std::map<std::string, PluginCheck, std::less<>> headerWidgetVisible; // by widget id
  std::map<std::string, PluginFunction, std::less<>> helpLiveText;     // by entry id as declared; a text
};

// The functions a provider must offer.
inline constexpr std::array<std::string_view, 1> calendarModeFunctions = {"items"};
inline constexpr std::array<std::string_view, 3> calendarSyncFunctions = {"availability", "statusForEntries",
                                                                          "pushEntries"};
inline constexpr std::array<std::string_view, 7> entryTaggingFunctions = {
    "listTags",       "tagsForEntries",  "setEntryTags",   "addEntryTag",
    "removeEntryTag", "getFilterTagIds", "setFilterTagIds"};

// A plugin as it is registered: its declaration (`id`, `name`/`nameKey`, `version`,
// `headerActions`, `panels`, … as plain JSON, the views named by the UI component that renders
// them) and its code.
struct PluginManifest {
  Json manifest;
  PluginCode code;
};

// Checks a manifest against the rules every plugin must meet. The refusal's message is a developer
// text naming what is wrong ("Header action x requires an icon").
[[nodiscard]] Result<void> validateManifest(const PluginManifest& plugin);

// The manifest's id when it has a usable one, else `unknown`: the name its diagnostics go under.
std::string manifestId(const Json& manifest);

// The workspace types a plugin exists in; empty for all.
std::vector<WorkspaceType> manifestWorkspaceTypes(const Json& manifest);

// The manifest's icon when it is a well-formed icon name, else the icon of its first header action,
// entry-panel action, settings section or calendar mode, else the plug.
std::string manifestIcon(const Json& manifest);

// The id a help entry is known by: the plugin id and a dot before the declared id, unless it
// already starts with them.
std::string helpEntryId(std::string_view pluginId, std::string_view id);

// Whether a text is the name of a regular, fill or bold icon (`note`, `note-fill`, `note-bold`).
bool isIconName(std::string_view name);

// The text of a label pair: the plain `field` or, translated, `fieldKey`; "" when neither is there.
std::string manifestText(const Json& object, std::string_view field,
                         const std::function<std::string(std::string_view key)>& translate);

} // namespace tallyhour
