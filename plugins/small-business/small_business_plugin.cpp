/*
 * Builds the small-business plugin's registration as a JSON manifest and code, moved together into
 * a PluginManifest. The manifest declares one header action, one header widget and one panel, and
 * both the action and the widget open that panel through its id "gauge". The code part holds the
 * visibility check for the action, which asks the plugin API for the company each time it runs.
 */
#include "plugins/small-business/small_business_plugin.hpp"

#include "core/plugins/plugin_api.hpp"

namespace tallyhour::small_business {

PluginManifest smallBusinessPlugin()
{
  // The action's and the widget's "panelId" must name the panel's "id" below, so renaming the
  // panel means changing all three together.
  Json manifest = {
      {"id", pluginId},
      {"nameKey", "smallBusiness.name"},
      {"version", "0.15.23"},
      {"workspaceTypes", Json::array({"self_managed"})},
      {"enabledByDefault", true},
      {"descriptionKey", "smallBusiness.description"},
      {"icon", "gauge"},
      {"guideTopicId", "smallBusiness"},
      {"headerActions", Json::array({{{"id", "open"},
                                      {"labelKey", "smallBusiness.open"},
                                      {"icon", "gauge"},
                                      {"panelId", "gauge"},
                                      {"helpId", "tallyhour.smallBusiness.open"},
                                      {"order", 45}}})},
      {"headerWidgets", Json::array({{{"id", "status"},
                                      {"view", "SmallBusinessHeaderStatus"},
                                      {"panelId", "gauge"},
                                      {"placement", "beside-logo"}}})},
      {"panels", Json::array({{{"id", "gauge"},
                               {"titleKey", "smallBusiness.panelTitle"},
                               {"icon", "gauge"},
                               {"view", "SmallBusinessGaugePanel"}}})},
  };
  // The visibility check is keyed by "open", the same id the manifest gives its header action.
  PluginCode code;
  // The action shows only while the company is in the small-business scheme.
  code.headerActions["open"].visible = [](PluginApi& api) -> Result<bool> {
    const Json company = api.getCompany();
    const auto flag = company.find("smallBusiness");
    // A missing, non-boolean or false "smallBusiness" field hides the action; a string such as
    // "true" counts as off.
    return flag != company.end() && flag->is_boolean() && flag->get<bool>();
  };
  return PluginManifest{.manifest = std::move(manifest), .code = std::move(code)};
}

} // namespace tallyhour::small_business
