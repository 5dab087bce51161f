// What plugins offer the week calendar, the entry lists, mail and the restore: calendar modes, the
// calendar sync, entry tagging, the mail compose provider and the take-over of device secrets.
#include "core/plugins/json_fields.hpp"
#include "core/plugins/provider_values.hpp"
#include "core/plugins/registry.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tallyhour {
namespace {

// The declared icon when it is one, else the provider's default.
std::string iconOr(const Json& object, std::string_view fallback)
{
  // A missing icon, or a value that is not a known icon name, falls back to the provider's
  // default. For example, a sync that declares no `icon` shows `cloud-arrow-up`.
  const std::string icon = stringOf(object, "icon");
  return isIconName(icon) ? icon : std::string(fallback);
}

// The calendar functions that answer lists, and how each list is brought into shape.
Json normalisedList(std::string_view function, const Json& answer)
{
  // Both item lists share one normaliser. Any name not matched here falls through to the toolbar
  // normaliser, so only names from `listFunctions` should reach this function; callCalendarMode
  // guarantees that.
  if (function == "items" || function == "backgroundItems")
    return normaliseCalendarItems(answer);
  if (function == "contextMenu")
    return normaliseMenuEntries(answer);
  if (function == "filters")
    return normaliseModeFilters(answer);
  return normaliseToolbarActions(answer);
}

// These are the calendar functions that answer an empty list rather than null when they are
// refused or fail. The list must stay in step with the branches of normalisedList.
constexpr std::array<std::string_view, 5> listFunctions = {"items", "backgroundItems", "contextMenu",
                                                           "filters", "toolbarActions"};
// callEntryTagging treats these names as writes and answers them as {ok, error}. Any other
// function is a read that gives the raw answer, or null.
constexpr std::array<std::string_view, 5> taggingWrites = {"setEntryTags", "addEntryTag", "removeEntryTag",
                                                           "setFilterTagIds", "copyEntryTags"};

bool isOneOf(std::string_view name, std::span<const std::string_view> names)
{
  return std::ranges::find(names, name) != names.end();
}

} // namespace

// Registration order decides. When several contributing plugins declare the field, the earliest
// wins and the later ones are never asked. Only the manifest is checked here, not whether code for
// the field is bound.
PluginRegistry::Plugin* PluginRegistry::firstProvider(std::string_view field) const
{
  for (const auto& plugin : plugins_) {
    if (contributes(*plugin) && plugin->manifest().contains(field))
      return plugin.get();
  }
  return nullptr;
}

// ---- calendar modes

Json PluginRegistry::getCalendarModes() const
{
  // The member translate is wrapped so that manifestText resolves keys through the plugins' texts
  // before the application's.
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  Json modes = Json::array();
  for (const auto& plugin : plugins_) {
    if (!contributes(*plugin))
      continue;
    for (const Json& mode : listOf(plugin->manifest(), "calendarModes")) {
      const std::string id = stringOf(mode, "id");
      Json functions = Json::array();
      // Only names bound to a callable are listed, so the page learns which calls callCalendarMode
      // would run. `at(id)` requires every mode declared in the manifest to have an entry in the
      // code map; otherwise it throws.
      for (const auto& [name, function] : plugin->definition.code.calendarModes.at(id)) {
        if (function)
          functions.push_back(name);
      }
      // An empty filters label is sent as null, so the page can tell "no label" apart from text.
      const std::string filtersLabel = manifestText(mode, "filtersLabel", translate);
      modes.push_back(
          {{"key", plugin->id() + ":" + id},
           {"pluginId", plugin->id()},
           {"id", id},
           {"label", manifestText(mode, "label", translate)},
           {"icon", iconOr(mode, "calendar-blank")},
           {"filtersLabel", filtersLabel.empty() ? Json(nullptr) : Json(filtersLabel)},
           {"editor", mode.contains("editor") && mode["editor"].is_string() ? mode["editor"] : Json()},
           {"showEntriesInBackground", flagOf(mode, "showEntriesInBackground", false)},
           {"allowCreate", flagOf(mode, "allowCreate", true)},
           {"functions", std::move(functions)}});
    }
  }
  return modes;
}

Json PluginRegistry::callCalendarMode(std::string_view key, std::string_view function, const Json& args)
{
  // The empty shape is chosen before any lookup. That way every refusal (unknown plugin, mode or
  // function) answers like a failure: [] for a list function, null otherwise.
  const bool list = isOneOf(function, listFunctions);
  const Json nothing = list ? Json::array() : Json(nullptr);
  // The key splits at its first colon: `p1:week` gives plugin `p1` and mode `week`. A mode id may
  // therefore contain colons. A key without a colon finds no plugin.
  const auto colon = key.find(':');
  Plugin* plugin = colon == std::string_view::npos ? nullptr : find(key.substr(0, colon));
  if (!plugin || !contributes(*plugin))
    return nothing;
  const auto& modes = plugin->definition.code.calendarModes;
  const auto mode = modes.find(key.substr(colon + 1));
  if (mode == modes.end())
    return nothing;
  const auto code = mode->second.find(function);
  if (code == mode->second.end() || !code->second)
    return nothing;
  // On failure the guard records "Calendar mode <id> <function> failed: …" and the caller gets the
  // empty shape.
  auto answer = guarded<Json>(*plugin, "Calendar mode " + mode->first + " " + std::string(function),
                              [&] { return code->second(args, *plugin->api); });
  if (!answer)
    return nothing;
  // List answers are normalised, and `syncState` has its own normaliser. A non-string `emptyText`
  // becomes null. Any other function's answer passes through unchanged.
  if (list)
    return normalisedList(function, *answer);
  if (function == "syncState")
    return normaliseSyncState(*answer);
  if (function == "emptyText")
    return answer->is_string() ? *answer : Json(nullptr);
  return std::move(*answer);
}

// ---- calendar sync

Json PluginRegistry::getCalendarSync() const
{
  const Plugin* plugin = firstProvider("calendarSync");
  if (!plugin)
    return nullptr;
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  const Json& sync = objectOf(plugin->manifest(), "calendarSync");
  const std::string label = manifestText(sync, "label", translate);
  const std::string dayLabel = manifestText(sync, "dayLabel", translate);
  Json pull = nullptr;
  // A pull entry is offered only when the declared `pull` object is non-empty. Its icon defaults
  // to `cloud-arrow-down`.
  if (const Json& declared = objectOf(sync, "pull"); !declared.empty()) {
    pull = {{"panelId", stringOf(declared, "panelId")},
            {"label", manifestText(declared, "label", translate)},
            {"icon", iconOr(declared, "cloud-arrow-down")}};
  }
  // An empty `dayLabel` reuses the main label.
  return Json{{"pluginId", plugin->id()},
              {"label", label},
              {"dayLabel", dayLabel.empty() ? label : dayLabel},
              {"icon", iconOr(sync, "cloud-arrow-up")},
              {"pull", std::move(pull)}};
}

Json PluginRegistry::calendarSyncAvailability()
{
  // No provider, a failing check and a non-object answer all look the same to the caller: no push
  // and no reason.
  const Json cannot{{"canPush", false}, {"reasonKey", nullptr}};
  Plugin* plugin = firstProvider("calendarSync");
  if (!plugin)
    return cannot;
  auto answer = guarded<Json>(*plugin, "calendarSync availability", [&] {
    // `at` throws when the code lacks `availability`. The guard records that throw as an
    // exception, and the push is then refused.
    return plugin->definition.code.calendarSync.at("availability")(Json::object(), *plugin->api);
  });
  if (!answer || !answer->is_object())
    return cannot;
  // `canPush` is false unless the answer says true. An empty reason key is sent as null.
  const std::string reason = stringOf(*answer, "reasonKey");
  return Json{{"canPush", flagOf(*answer, "canPush", false)},
              {"reasonKey", reason.empty() ? Json(nullptr) : Json(reason)}};
}

Json PluginRegistry::calendarSyncStatus(const Json& entries)
{
  Plugin* plugin = firstProvider("calendarSync");
  if (!plugin)
    return Json::object();
  auto answer = guarded<Json>(*plugin, "calendarSync statusForEntries", [&] {
    return plugin->definition.code.calendarSync.at("statusForEntries")(entries, *plugin->api);
  });
  // A failure or a non-object answer gives an empty map, so no entry shows a status.
  return answer && answer->is_object() ? std::move(*answer) : Json::object();
}

void PluginRegistry::calendarSyncPush(const Json& entryIds, std::function<void(Result<Json>)> done)
{
  Plugin* plugin = firstProvider("calendarSync");
  if (!plugin) {
    // `done` runs on every path, this refusal included.
    done(fail("noCalendarSync", "No plugin syncs the calendar"));
    return;
  }
  const std::string what = "calendarSync pushEntries";
  const auto& later = plugin->definition.code.calendarSyncPushLater;
  // A provider without a deferred push answers through `pushEntries`, and `done` runs before this
  // returns.
  if (!later) {
    done(guarded<Json>(*plugin, what, [&] {
      return plugin->definition.code.calendarSync.at("pushEntries")(entryIds, *plugin->api);
    }));
    return;
  }
  // The session's owed list holds the reply strongly; `settle` holds it only weakly. When the
  // session ends and drops the reply, a late answer from the plugin finds nothing.
  auto owed = std::make_shared<ProviderReply>(std::move(done));
  plugin->session->owed.push_back(owed);
  // Settles the push once: the first answer wins, and one owed to an ended session was refused then.
  const auto settle = [owed = std::weak_ptr(owed), session = sessionOf(plugin->id())](Result<Json> answer,
                                                                                      bool record) {
    const auto pending = owed.lock();
    const auto live = session.lock();
    // This returns quietly when the reply is gone, the session ended, or an earlier settle already
    // emptied the reply. A second answer from the plugin therefore does nothing.
    if (!pending || !live || !*pending)
      return;
    // The reply is emptied before it is called, so a settle reentering from `finish` already sees
    // the push as settled.
    auto finish = std::exchange(*pending, nullptr);
    std::erase(live->owed, pending);
    // Only failures reported by the plugin's callback are recorded here. A failure to start was
    // already recorded by `guarded`, which is why that path passes false.
    if (!answer && record)
      live->registry->record(live->pluginId,
                             "calendarSync pushEntries failed: " + (answer.error().message.empty()
                                                                        ? answer.error().code
                                                                        : answer.error().message),
                             answer.error().code);
    finish(std::move(answer));
  };
  auto started = guarded<bool>(*plugin, what, [&]() -> Result<bool> {
    // The plugin may call back at once or later; either way the answer goes through `settle`.
    later(entryIds, *plugin->api, [settle](Result<Json> answer) { settle(std::move(answer), true); });
    return true;
  });
  // If starting throws or fails, `done` still gets the refusal. It goes through `settle`, so the
  // owed entry is removed.
  if (!started)
    settle(std::unexpected(started.error()), false);
}

// ---- entry tagging

Json PluginRegistry::getEntryTagging()
{
  // All providers are collected, not just the first, so duplicates can be reported.
  std::vector<const Plugin*> providers;
  for (const auto& plugin : plugins_) {
    if (contributes(*plugin) && plugin->manifest().contains("entryTagging"))
      providers.push_back(plugin.get());
  }
  if (providers.empty())
    return nullptr;
  const Plugin& first = *providers.front();
  // This is recorded once per registry under the first provider's id, e.g. "Multiple active
  // entryTagging providers (a, b); using a".
  if (providers.size() > 1 && !severalTaggingRecorded_) {
    severalTaggingRecorded_ = true;
    std::string ids;
    for (const Plugin* provider : providers)
      ids += (ids.empty() ? "" : ", ") + provider->id();
    record(first.id(), "Multiple active entryTagging providers (" + ids + "); using " + first.id(),
           "multipleProviders");
  }
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  const Json& tagging = objectOf(first.manifest(), "entryTagging");
  const auto& code = first.definition.code.entryTagging;
  // `manager` is true only when `openManager` exists and is bound.
  const auto manager = code.find("openManager");
  return Json{{"pluginId", first.id()},
              {"label", manifestText(tagging, "label", translate)},
              {"icon", iconOr(tagging, "tag")},
              {"manager", manager != code.end() && static_cast<bool>(manager->second)}};
}

Json PluginRegistry::callEntryTagging(std::string_view function, const Json& args)
{
  const bool write = isOneOf(function, taggingWrites);
  const Json writeFailed{{"ok", false}, {"error", "write-failed"}};
  const Json compatible{{"readable", true}, {"writable", true}, {"reason", nullptr}};
  Plugin* plugin = firstProvider("entryTagging");
  // With no provider, `code` stays null. `found` is then a default iterator that the next check
  // never compares.
  const ProviderCode* code = plugin ? &plugin->definition.code.entryTagging : nullptr;
  const auto found = code ? code->find(function) : ProviderCode::const_iterator{};
  // With no provider or no bound function, `compatibility` answers fully compatible, a write
  // answers write-failed, and a read answers null.
  if (!code || found == code->end() || !found->second) {
    if (function == "compatibility")
      return compatible;
    return write ? writeFailed : Json(nullptr);
  }
  auto answer = guarded<Json>(*plugin, "entryTagging " + std::string(function),
                              [&] { return found->second(args, *plugin->api); });
  if (function == "compatibility") {
    if (!answer || !answer->is_object())
      return compatible;
    const std::string reason = stringOf(*answer, "reason");
    // `readable` and `writable` default to true unless the plugin's answer says otherwise.
    return Json{{"readable", flagOf(*answer, "readable", true)},
                {"writable", flagOf(*answer, "writable", true)},
                {"reason", reason.empty() ? Json(nullptr) : Json(reason)}};
  }
  if (!write)
    return answer ? std::move(*answer) : Json(nullptr);
  // A failed write, or an answer that is not an object, is reported as write-failed.
  if (!answer || !answer->is_object())
    return writeFailed;
  const bool ok = flagOf(*answer, "ok", false);
  const std::string error = stringOf(*answer, "error");
  // `ok` true sends a null error. `ok` false without an error string becomes write-failed, e.g.
  // {ok:false} gives {false, write-failed}.
  return Json{{"ok", ok}, {"error", ok ? Json(nullptr) : Json(error.empty() ? "write-failed" : error)}};
}

std::optional<EntryTagFilter> PluginRegistry::typedEntryTags()
{
  Plugin* plugin = firstProvider("entryTagging");
  // A provider without a lookup function gives no filter, and nothing is recorded.
  if (!plugin || !plugin->definition.code.entryTagLookup)
    return std::nullopt;
  auto lookup = guarded<std::shared_ptr<const EntryTagLookup>>(
      *plugin, "entryTagging lookup", [&] { return plugin->definition.code.entryTagLookup(*plugin->api); });
  // A recorded failure and a null lookup pointer both give no filter.
  if (!lookup || !*lookup)
    return std::nullopt;
  return EntryTagFilter(std::move(*lookup));
}

// ---- mail compose

Json PluginRegistry::getMailComposeProvider()
{
  Plugin* plugin = firstProvider("mailCompose");
  if (!plugin)
    return nullptr;
  bool ready = true;
  if (const auto& check = plugin->definition.code.mailComposeReady) {
    auto answer = guarded<bool>(*plugin, "mailCompose isReady", [&] { return check(*plugin->api); });
    // A failing check counts as not ready and is recorded. A provider without a check is ready.
    ready = answer && *answer;
  }
  return Json{{"pluginId", plugin->id()},
              {"panelId", stringOf(objectOf(plugin->manifest(), "mailCompose"), "panelId")},
              {"ready", ready}};
}

// ---- device secrets

Json PluginRegistry::getSecretAdopters() const
{
  const auto translate = [this](std::string_view key) { return this->translate(key); };
  Json adopters = Json::array();
  for (const auto& plugin : plugins_) {
    // Unlike the single-provider fields, every contributing plugin with adoption code is listed.
    if (contributes(*plugin) && plugin->definition.code.adoptDeviceSecrets)
      adopters.push_back(
          {{"pluginId", plugin->id()}, {"name", manifestText(plugin->manifest(), "name", translate)}});
  }
  return adopters;
}

std::vector<std::string> PluginRegistry::adoptDeviceSecrets(const Json& secrets, bool persistent)
{
  std::vector<std::string> adopted;
  for (const auto& plugin : plugins_) {
    const auto& adopt = plugin->definition.code.adoptDeviceSecrets;
    // Each plugin's secrets are looked up under its own id. A `secrets` value that is not an
    // object gives no plugin anything.
    const auto own = secrets.is_object() ? secrets.find(plugin->id()) : secrets.end();
    // A plugin that is off, lacks adoption code, or has no or null secrets is skipped without
    // being asked.
    if (!contributes(*plugin) || !adopt || !secrets.is_object() || own == secrets.end() || own->is_null())
      continue;
    const auto took =
        guarded<bool>(*plugin, "adoptDeviceSecrets", [&] { return adopt(*own, persistent, *plugin->api); });
    // Only an answer of true counts as adopted. False or a recorded failure leaves the plugin out
    // of the result.
    if (took && *took)
      adopted.push_back(plugin->id());
  }
  return adopted;
}

} // namespace tallyhour
