/*
 * Builds the manifest the shell registers for this plugin. It holds the plugin's identity and
 * workspace types, one header action that opens the panel with id "import", that panel's
 * description, and six help tips. The manifest carries no code.
 */
#include "plugins/calendar-import/calendar_import_plugin.hpp"

namespace tallyhour::calendar_import {
namespace {

// Derives both text keys from one name: the key "upload" gives "calendarImport.help.uploadTitle"
// and "calendarImport.help.uploadBody".
Json helpTip(std::string_view id, std::string_view key)
{
  return Json{{"id", id},
              {"titleKey", "calendarImport.help." + std::string(key) + "Title"},
              {"bodyKey", "calendarImport.help." + std::string(key) + "Body"}};
}

} // namespace

PluginManifest calendarImportPlugin()
{
  // The header action names the panel declared below by its id, "import"; each help tip's id and
  // key are the same word.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "calendarImport.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed", "team_member"})},
      {"enabledByDefault", true},
      {"descriptionKey", "calendarImport.description"},
      {"icon", "calendar-plus"},
      {"guideTopicId", "calendarImport"},
      {"headerActions", Json::array({{{"id", "open-import"},
                                      {"labelKey", "calendarImport.openImport"},
                                      {"icon", "calendar-plus"},
                                      {"panelId", "import"},
                                      {"helpId", "tallyhour.calendar-import.open"},
                                      {"order", 55}}})},
      {"panels", Json::array({{{"id", "import"},
                               {"titleKey", "calendarImport.panelTitle"},
                               {"icon", "calendar-plus"},
                               {"view", "CalendarImportPanel"},
                               {"wide", true},
                               {"contentLayout", "workspace"}}})},
      {"help", Json::array({helpTip("open", "open"), helpTip("upload", "upload"),
                            helpTip("project", "project"), helpTip("activity", "activity"),
                            helpTip("confirm", "confirm"), helpTip("backup", "backup")})},
  };
  return PluginManifest{.manifest = std::move(manifest), .code = {}};
}

} // namespace tallyhour::calendar_import
