/*
 * Builds the plugin's registration: a JSON manifest and a code table. The manifest gives the id,
 * translation keys, the workspace types the plugin appears in, one calendar mode and the help
 * topics. The code table binds that mode's provider function names to the functions in
 * calendar_mode. The mode entry in the manifest and the code entry share modeId, which ties the
 * two together.
 */
#include "plugins/calendar/calendar_plugin.hpp"

#include "plugins/calendar/calendar_mode.hpp"

namespace tallyhour::calendar {

PluginManifest calendarPlugin()
{
  // Names, labels and help texts are given as translation keys. The plugin is disabled by default
  // and offered only in the self-managed and team-member workspace types.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "appointments.name"},
      {"version", "0.16.2"},
      {"workspaceTypes", Json::array({"self_managed", "team_member"})},
      {"enabledByDefault", false},
      {"descriptionKey", "appointments.description"},
      {"icon", "calendar-dots"},
      {"guideTopicId", "personalCalendar"},
      {"calendarModes", Json::array({{
                            {"id", modeId},
                            {"labelKey", "appointments.modeLabel"},
                            {"icon", "calendar-dots"},
                        }})},
      {"help", Json::array({
                   {{"id", "editor"},
                    {"titleKey", "appointments.help.editorTitle"},
                    {"bodyKey", "appointments.help.editorBody"}},
                   {{"id", "settings"},
                    {"titleKey", "appointments.help.settingsTitle"},
                    {"bodyKey", "appointments.help.settingsBody"}},
                   {{"id", "import"},
                    {"titleKey", "appointments.help.importTitle"},
                    {"bodyKey", "appointments.help.importBody"}},
                   {{"id", "repeat"},
                    {"titleKey", "appointments.help.repeatTitle"},
                    {"bodyKey", "appointments.help.repeatBody"}},
                   {{"id", "caldav"},
                    {"titleKey", "appointments.help.caldavTitle"},
                    {"bodyKey", "appointments.help.caldavBody"}},
                   {{"id", "export"},
                    {"titleKey", "appointments.help.exportTitle"},
                    {"bodyKey", "appointments.help.exportBody"}},
               })},
  };
  PluginCode code;
  // Both "items" and "backgroundItems" map to modeItems, so either request gets the same list. The
  // map key must equal the mode id declared in the manifest.
  code.calendarModes.emplace(std::string(modeId),
                             ProviderCode{{"items", modeItems},
                                          {"backgroundItems", modeItems},
                                          {"filters", modeFilters},
                                          {"onFilterChange", modeFilterChange},
                                          {"onChange", modeChange},
                                          {"contextMenu", modeContextMenu},
                                          {"onContextMenuSelect", modeContextMenuSelect}});
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

} // namespace tallyhour::calendar
