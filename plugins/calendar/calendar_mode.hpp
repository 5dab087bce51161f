#pragma once

#include "core/base/error.hpp"
#include "core/json/json.hpp"
#include "core/plugins/plugin_api.hpp"

namespace tallyhour::calendar {

// The functions of the week calendar's `appointments` mode, each given its arguments and the API.
[[nodiscard]] Result<Json> modeItems(const Json& args, PluginApi& api);
[[nodiscard]] Result<Json> modeFilters(const Json& args, PluginApi& api);
[[nodiscard]] Result<Json> modeFilterChange(const Json& args, PluginApi& api);
// A moved or resized item; an occurrence changes alone unless `scope` is `series`.
[[nodiscard]] Result<Json> modeChange(const Json& args, PluginApi& api);
[[nodiscard]] Result<Json> modeContextMenu(const Json& args, PluginApi& api);
[[nodiscard]] Result<Json> modeContextMenuSelect(const Json& args, PluginApi& api);

} // namespace tallyhour::calendar
