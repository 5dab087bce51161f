#pragma once

#include "core/i18n/i18n.hpp"
#include "core/json/json.hpp"
#include "core/workspaces/capabilities.hpp"

#include <string_view>

namespace tallyhour {

// The settings dialog's search box: the sections the workspace shows, found by their name and
// keywords, and their fields, found by their label; ranked like every search box of the app, without
// typo tolerance, up to twelve hits. Each hit names its section, the id of the field to focus (null
// for a section), its label, the label in pieces with the matched terms marked, and the section a
// field belongs to. The plugins' sections (as `PluginRegistry::getSettingsSections` gives them) are
// found by their label, hint and keywords; their hits name the section by its key.
Json settingsSearchView(WorkspaceType type, const Json& pluginSections, const I18n& i18n,
                        std::string_view query);

} // namespace tallyhour
