#pragma once

#include "core/i18n/i18n.hpp"
#include "core/plugins/registry.hpp"

#include <span>
#include <string>

namespace tallyhour {

// What the entry lists draw of the entries' tags while a tagging is active (null otherwise):
// `tagging` {`label`, `manager`, `writable`} and each entry's slot in the order asked: `entryId`, `hues`
// (of its first two tags), `label` (the names joined by ", ", or "No tag") and `count`. Asks the tagging once
// for all of them.
Json entryTagSlots(PluginRegistry& plugins, const I18n& i18n, std::span<const std::string> entryIds);

// The tag menu of one entry or of a selection: `title` (the names, or for a selection "Select tags",
// the one tag or "{count} tags selected"), one check item per active tag (checked when every listed
// entry carries it), then the archived tags they carry (checked, "(archived)"), `removeAll` (disabled
// without tags), `manage` (the manager's label, or null) and `disabled` while the tags are read-only.
// Null without a tagging.
Json entryTagMenu(PluginRegistry& plugins, const I18n& i18n, std::span<const std::string> entryIds);

// The filter bar under the header while the global tag filter is active: `title`, one chip per tag
// (`tagId`, `name`, `hue`, `removeLabel`) and `resetLabel`; null while it is not.
Json tagFilterBar(PluginRegistry& plugins, const I18n& i18n);

// The writes the lists and the bar make; a refusal carries the tagging's message.
[[nodiscard]] Result<void> setEntryTag(PluginRegistry& plugins, const I18n& i18n,
                                       std::span<const std::string> entryIds, std::string_view tagId,
                                       bool on);
[[nodiscard]] Result<void> removeEntryTags(PluginRegistry& plugins, const I18n& i18n,
                                           std::span<const std::string> entryIds);
[[nodiscard]] Result<void> setTagFilter(PluginRegistry& plugins, const I18n& i18n, const Json& tagIds);

} // namespace tallyhour
