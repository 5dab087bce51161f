#pragma once

#include "core/base/error.hpp"
#include "plugins/tagging/tag_settings.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The changes the user makes to the tag catalogue, the entries' tags and the filter. Each checks
// everything before it changes anything, so a refusal leaves the settings as they were; it refuses
// with one of the codes below (the message is the caller's to translate).
namespace tallyhour::tagging {

inline constexpr std::string_view unsupportedSchemaVersion = "unsupported-schema-version";
inline constexpr std::string_view nameRequired = "name-required";
inline constexpr std::string_view nameTooLong = "name-too-long";
inline constexpr std::string_view nameDuplicate = "name-duplicate";
inline constexpr std::string_view unknownTag = "unknown-tag";
inline constexpr std::string_view archivedTag = "archived-tag";
inline constexpr std::string_view writeFailed = "write-failed";

// What a change touched: the writer stores only these parts.
struct TagChange {
  bool tags = false;
  bool filter = false;
  std::vector<std::string> entries; // whose assignment changed

  bool any() const { return tags || filter || !entries.empty(); }
};

struct NewTag {
  std::string name;
  Json hue = defaultHue;
  std::string id; // blank for a made one
};

struct CreatedTags {
  std::vector<std::string> created; // ids
  std::vector<std::string> skipped; // names that exist already
};

[[nodiscard]] Result<Tag> createTag(TagSettings& settings, const NewTag& tag, std::int64_t now,
                                    TagChange& change);
// Creates the tags one after the other, skipping names that exist; any other refusal creates none.
[[nodiscard]] Result<CreatedTags> createTags(TagSettings& settings, std::span<const NewTag> tags,
                                             std::int64_t now, TagChange& change);
// A new name and/or hue.
[[nodiscard]] Result<void> updateTag(TagSettings& settings, std::string_view tagId,
                                     const std::optional<std::string>& name, const std::optional<Json>& hue,
                                     std::int64_t now, TagChange& change);
// Archiving also takes the tag out of the filter; restoring does not put it back.
[[nodiscard]] Result<void> setArchived(TagSettings& settings, std::string_view tagId, bool archived,
                                       std::int64_t now, TagChange& change);

[[nodiscard]] Result<void> setEntryTags(TagSettings& settings, std::string_view entryId,
                                        std::span<const std::string> tagIds, TagChange& change);
[[nodiscard]] Result<void> addEntryTag(TagSettings& settings, std::span<const std::string> entryIds,
                                       std::string_view tagId, TagChange& change);
// Without a tag id every tag of the entries goes.
[[nodiscard]] Result<void> removeEntryTag(TagSettings& settings, std::span<const std::string> entryIds,
                                          const std::optional<std::string>& tagId, TagChange& change);
// Gives the entries the tags of the source entry they were made from, in its order; archived ones
// too, for a part of an entry carries what the whole carried.
[[nodiscard]] Result<void> copyEntryTags(TagSettings& settings, std::string_view sourceId,
                                         std::span<const std::string> targetIds, TagChange& change);
[[nodiscard]] Result<void> setFilterTagIds(TagSettings& settings, std::span<const std::string> tagIds,
                                           TagChange& change);

// The tags of an entry that exist, in assignment order.
std::vector<const Tag*> tagsOf(const TagSettings& settings, std::string_view entryId);
// How many existing entries carry each tag, by tag id.
std::map<std::string, std::int64_t, std::less<>>
usageCounts(const TagSettings& settings, const std::function<bool(std::string_view)>& entryExists);

} // namespace tallyhour::tagging
