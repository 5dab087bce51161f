#pragma once

#include "core/i18n/i18n.hpp"

#include <span>
#include <string_view>

// The ready-made tags the manager offers, in groups, per interface language.
namespace tallyhour::tagging {

struct TagTemplate {
  std::string_view id; // identifies the check box only
  std::string_view name;
  int hue;
};

struct TemplateGroup {
  std::string_view name;
  std::span<const TagTemplate> templates;
};

// The groups of the language; English for a language without its own.
std::span<const TemplateGroup> templateGroups(Language language);

} // namespace tallyhour::tagging
