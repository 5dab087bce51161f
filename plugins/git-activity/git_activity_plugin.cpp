#include "plugins/git-activity/git_activity_plugin.hpp"

#include "plugins/git-activity/git_records.hpp"

namespace tallyhour::git_activity {

PluginManifest gitActivityPlugin()
{
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "gitActivity.name"},
      {"version", "0.16.2"},
      {"descriptionKey", "gitActivity.description"},
      {"icon", "git-commit"},
      {"workspaceTypes", Json::array({"self_managed", "team_member"})},
      {"enabledByDefault", false},
      {"guideTopicId", "gitActivity"},
  };
  return PluginManifest{.manifest = std::move(manifest), .code = {}};
}

} // namespace tallyhour::git_activity
