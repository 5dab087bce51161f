#include "shell/app/plugin_list.hpp"

#include "plugins/notes/notes_plugin.hpp"

namespace tallyhour::shell {

// Adding a plugin takes three things: its C++ folder `plugins/<id>/` (a CMake target of its own that
// th_shell_app links, offering a function that returns its manifest and code), its views in
// `ui/src/plugins/<id>/`, and one line below calling that function. The order of the lines is the
// order of registration: expenses, e-invoice, dunning, consistency check, small business, calendar
// import, calendar, git activity, notes, Jira export, tagging, day reconstruction, mail, team. A
// plugin this build does not contain has no line. Views that need queries of their own (the notes'
// list, rendering and search) get bridge commands beside the plugin commands in
// shell/bridge/commands.json, handled in shell/app/<name>_commands.cpp through the plugin's API.
std::vector<PluginManifest> registeredPlugins()
{
  std::vector<PluginManifest> plugins;
  plugins.push_back(notes::notesPlugin());
  return plugins;
}

} // namespace tallyhour::shell
