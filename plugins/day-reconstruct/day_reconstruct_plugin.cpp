/*
 * Describes the plugin to the shell as plain JSON with no code. It gives name and description text
 * keys, the workspace types it appears in, and one header action and one calendar-day action that
 * both open the single "reconstruct" panel. It also lists six help topics.
 */
#include "plugins/day-reconstruct/day_reconstruct_plugin.hpp"

#include "plugins/day-reconstruct/day_desk.hpp"

namespace tallyhour::day_reconstruct {
namespace {

// Builds both text keys from one part: helpEntry("quick-picks", "quickPicks") gives titleKey
// "dayReconstruct.help.quickPicksTitle" and bodyKey "dayReconstruct.help.quickPicksBody".
Json helpEntry(std::string_view id, std::string_view keyPart)
{
  const std::string base = "dayReconstruct.help." + std::string(keyPart);
  return {{"id", id}, {"titleKey", base + "Title"}, {"bodyKey", base + "Body"}};
}

} // namespace

PluginManifest dayReconstructPlugin()
{
  // Both actions name panelId "reconstruct", which must match the id of the panel listed below.
  // Only the header action carries a helpId.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "dayReconstruct.name"},
      {"version", "0.15.23"},
      {"descriptionKey", "dayReconstruct.description"},
      {"icon", "clock-counter-clockwise"},
      {"guideTopicId", "dayReconstruct"},
      {"enabledByDefault", true},
      {"workspaceTypes", Json::array({"self_managed", "team_member"})},
      {"headerActions", Json::array({{{"id", "open"},
                                      {"labelKey", "dayReconstruct.open"},
                                      {"icon", "clock-counter-clockwise"},
                                      {"panelId", "reconstruct"},
                                      {"helpId", "tallyhour.day-reconstruct.open"},
                                      {"order", 10}}})},
      {"calendarDayActions", Json::array({{{"id", "open-day"},
                                           {"labelKey", "dayReconstruct.openDay"},
                                           {"icon", "clock-counter-clockwise"},
                                           {"panelId", "reconstruct"},
                                           {"order", 10}}})},
      {"panels", Json::array({{{"id", "reconstruct"},
                               {"titleKey", "dayReconstruct.panelTitle"},
                               {"icon", "clock-counter-clockwise"},
                               {"view", "DayReconstructPanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}}})},
      {"help", Json::array({helpEntry("open", "open"), helpEntry("date", "date"), helpEntry("gap", "gap"),
                            helpEntry("quick-picks", "quickPicks"), helpEntry("settings", "settings"),
                            helpEntry("editor", "editor")})},
  };
  // The code part stays empty. The panel's behaviour lives in the view the manifest names and in
  // the commands behind it.
  return PluginManifest{.manifest = std::move(manifest), .code = {}};
}

} // namespace tallyhour::day_reconstruct
