// Feeds arbitrary stored settings to the tag settings' normalisation. Whatever arrives, the tags have
// distinct non-blank trimmed ids and hues within 0..359, the assignments hold distinct non-blank ids,
// the filter names existing tags only, and what is written reads back as the same settings.
#include "core/base/text.hpp"
#include "plugins/tagging/tag_settings.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace tallyhour::tagging {
namespace {

bool isTrimmedId(const std::string& id)
{
  return !id.empty() && trim(id) == id;
}

void checkSettings(const Json& stored)
{
  const TagSettings settings = normaliseTagSettings(stored);
  std::set<std::string> tagIds;
  for (const Tag& tag : settings.tags)
    if (!isTrimmedId(tag.id) || !tagIds.insert(tag.id).second || tag.hue < 0 || tag.hue > 359)
      __builtin_trap();
  for (const auto& [entryId, ids] : settings.assignments) {
    std::set<std::string> distinct;
    if (!isTrimmedId(entryId) || ids.empty())
      __builtin_trap();
    for (const auto& id : ids)
      if (!isTrimmedId(id) || !distinct.insert(id).second)
        __builtin_trap();
  }
  std::set<std::string> filter;
  for (const auto& id : settings.filterTagIds)
    if (!tagIds.contains(id) || !filter.insert(id).second)
      __builtin_trap();
  const Json written = toJson(settings);
  const TagSettings again = normaliseTagSettings(written);
  if (toJson(again) != written || again.tags != settings.tags || again.assignments != settings.assignments ||
      again.filterTagIds != settings.filterTagIds || again.writable != settings.writable)
    __builtin_trap();
  static_cast<void>(normaliseHue(stored));
}

} // namespace
} // namespace tallyhour::tagging

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Json stored = Json::parse(text, nullptr, false);
  if (stored.is_discarded())
    return 0;
  tagging::checkSettings(stored);
  tagging::checkSettings(
      Json{{"schemaVersion", 2}, {"tags", stored}, {"assignments", stored}, {"filterTagIds", stored}});
  return 0;
}
