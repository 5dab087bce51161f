/*
 * Registers the git activity plugin, which is off by default and offered to self-managed and
 * team-member workspaces. Its manifest declares a settings section with search keywords in German
 * and English, a "git" calendar mode with its own editor, and three help topics. The calendar mode
 * is the only code the plugin supplies; it has no commands or hooks here.
 */
#include "plugins/git-activity/git_activity_plugin.hpp"

#include "plugins/git-activity/git_mode.hpp"
#include "plugins/git-activity/git_records.hpp"

namespace tallyhour::git_activity {

PluginManifest gitActivityPlugin()
{
  // The help topics editor, settings and rules each pair a title key with a body key.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "gitActivity.name"},
      {"version", "0.16.2"},
      {"descriptionKey", "gitActivity.description"},
      {"icon", "git-commit"},
      {"workspaceTypes", Json::array({"self_managed", "team_member"})},
      {"enabledByDefault", false},
      {"guideTopicId", "gitActivity"},
      {"settingsSections",
       Json::array(
           {{{"id", "git"},
             {"labelKey", "gitActivity.sectionLabel"},
             {"hintKey", "gitActivity.sectionHint"},
             {"icon", "git-commit"},
             {"view", "GitActivitySettingsSection"},
             {"keywords",
              {{"de", Json::array({"Git", "Commits", "Repository", "Repositories", "Autor", "Sitzung"})},
               {"en",
                Json::array({"Git", "commits", "repository", "repositories", "author", "session"})}}}}})},
      {"calendarModes", Json::array({{{"id", "git"},
                                      {"labelKey", "gitActivity.modeLabel"},
                                      {"filtersLabelKey", "gitActivity.filtersLabel"},
                                      {"icon", "git-commit"},
                                      {"editor", "GitDraftEditor"},
                                      {"showEntriesInBackground", true},
                                      {"allowCreate", false}}})},
      {"help", Json::array({{{"id", "editor"},
                             {"titleKey", "gitActivity.help.editorTitle"},
                             {"bodyKey", "gitActivity.help.editorBody"}},
                            {{"id", "settings"},
                             {"titleKey", "gitActivity.help.settingsTitle"},
                             {"bodyKey", "gitActivity.help.settingsBody"}},
                            {{"id", "rules"},
                             {"titleKey", "gitActivity.help.rulesTitle"},
                             {"bodyKey", "gitActivity.help.rulesBody"}}})},
  };
  PluginCode code;
  // The key "git" is the same id the manifest gives its calendar mode.
  code.calendarModes["git"] = gitCalendarMode();
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

} // namespace tallyhour::git_activity
