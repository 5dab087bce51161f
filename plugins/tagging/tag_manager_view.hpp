#pragma once

#include "core/i18n/i18n.hpp"
#include "plugins/tagging/tag_settings.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The tag manager panel's view model: its notices, the filter chips, the tag rows and the templates.
namespace tallyhour::tagging {

enum class TagSort { name, color, usage };
TagSort parseTagSort(std::string_view text);

struct TagManagerRequest {
  std::string search;
  TagSort sort = TagSort::name;
  bool unusedOnly = false;
};

// `entryExists` tells which assignments count for a tag's usage.
Json tagManagerView(const TagSettings& settings, const I18n& i18n, const TagManagerRequest& request,
                    const std::function<bool(std::string_view)>& entryExists);

} // namespace tallyhour::tagging
