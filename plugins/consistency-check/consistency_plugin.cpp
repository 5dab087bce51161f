/*
 * Builds the plugin's manifest and binds its one command and its start-up hook to code. Both paths
 * read the settings stored under pluginId in a state snapshot. They run the check with the
 * workspace type and the configured overlap scope, then count the outcome against those settings.
 * The command answers the counts at once as a translated text. The hook runs the check inside the
 * function handed to inBackground and shows its notice from the function that one returns.
 * storeSettings passes the JSON read back from the core to settingsJson before it writes.
 */
#include "plugins/consistency-check/consistency_plugin.hpp"

#include "plugins/consistency-check/check_view.hpp"

namespace tallyhour::consistency_check {
namespace {

const Json& storedSettings(const WorkspaceState& state)
{
  // A function-local static, so the reference returned for a workspace with no entry for this
  // plugin stays valid after the call.
  static const Json none = Json::object();
  const Json& all = *state.plugins.settings;
  const auto found = all.find(pluginId);
  return found == all.end() ? none : *found;
}

[[nodiscard]] Result<Json> countsCommand(const CommandContext&, PluginApi& api)
{
  const auto state = api.stateSnapshot();
  const auto settings = readSettings(state);
  const auto outcome = runCheck(state, api.workspaceType(), settings.overlapScope);
  // The settings go to countOutcome as well as the outcome, so dismissed findings stay out of the
  // three numbers.
  const auto counts = countOutcome(*outcome, settings);
  return Json(api.i18n().t("consistency.commandAnswer", {{"error", std::to_string(counts.error)},
                                                         {"warning", std::to_string(counts.warning)},
                                                         {"tip", std::to_string(counts.tip)}}));
}

// At start the check runs on a worker; errors that are not dismissed get one notice.
[[nodiscard]] Result<Json> appReady(const Json&, PluginApi& api)
{
  auto state = api.stateSnapshot();
  const auto settings = readSettings(state);
  // With the notice turned off, no check runs at all and the hook answers null.
  if (!settings.notifyOnStartup)
    return Json(nullptr);
  // The snapshot is moved in, and the type and scope are copied, so the worker reads nothing taken
  // after this point; api is captured by reference and has to outlive both functions.
  TRY(api.inBackground([&api, state = std::move(state), type = api.workspaceType(),
                        scope = settings.overlapScope]() mutable -> std::function<void()> {
    auto outcome = runCheck(std::move(state), type, scope);
    return [&api, outcome = std::move(outcome)] {
      // Dismissals made while the worker ran count too.
      const auto errors = countOutcome(*outcome, readSettings(api.stateSnapshot())).error;
      // Only errors raise the notice; warnings and tips never do.
      if (errors > 0)
        api.showNotice(api.i18n().t("consistency.startupNotice", {{"count", std::to_string(errors)}}), "info",
                       Json::object());
    };
  }));
  return Json(nullptr);
}

} // namespace

CheckSettings readSettings(const WorkspaceState& state)
{
  return normaliseSettings(storedSettings(state));
}

[[nodiscard]] Result<void> storeSettings(PluginApi& api, const CheckSettings& settings)
{
  // The inner TRY returns a failed read before anything is written; settingsJson gets the stored
  // JSON together with the new settings.
  TRY(api.setPluginSettings(settingsJson(settings, TRY(api.getPluginSettings()))));
  return {};
}

PluginManifest consistencyCheckPlugin()
{
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "consistency.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed", "team_member"})},
      {"enabledByDefault", true},
      {"descriptionKey", "consistency.description"},
      {"icon", "seal-check"},
      {"guideTopicId", "dataQuality"},
      {"headerActions", Json::array({{{"id", "open-consistency"},
                                      {"labelKey", "consistency.open"},
                                      {"icon", "seal-check"},
                                      {"panelId", "consistency"},
                                      {"helpId", "tallyhour.consistency-check.open"},
                                      {"order", 50}}})},
      {"panels", Json::array({{{"id", "consistency"},
                               {"titleKey", "consistency.panelTitle"},
                               {"icon", "seal-check"},
                               {"view", "ConsistencyCheckPanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}}})},
      {"commands", Json::array({{{"id", "consistency"},
                                 {"aliases", Json::array({"datencheck", "datenqualitaet"})},
                                 {"labelKey", "consistency.commandLabel"},
                                 {"descriptionKey", "consistency.commandDescription"}}})},
  };
  PluginCode code;
  // The key matches the command id "consistency" declared in the manifest above.
  code.commands.emplace("consistency", countsCommand);
  code.hooks.emplace("app:ready", appReady);
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

} // namespace tallyhour::consistency_check
