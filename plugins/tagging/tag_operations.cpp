/*
 * Implements the edits of the tagging settings: creating, renaming, recolouring and archiving
 * tags, assigning tags to entries, and setting the filter. Each edit refuses with an error code
 * while the settings are read-only. Otherwise it changes the TagSettings in place and records in
 * TagChange what it touched (the tag list, the filter or entry ids), which TagBook uses to store
 * only those keys. An edit that leaves things as they were records nothing. tagsOf and usageCounts
 * are the read side, used by the views and lookups.
 */
#include "plugins/tagging/tag_operations.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <set>

namespace tallyhour::tagging {
namespace {

// Wraps an error code in the unexpected value that every refusal here returns.
std::unexpected<Error> refuse(std::string_view code)
{
  return fail(std::string(code));
}

[[nodiscard]] Result<void> requireWritable(const TagSettings& settings)
{
  if (!settings.writable)
    return refuse(unsupportedSchemaVersion);
  return {};
}

// The trimmed name, unless it is blank, too long or the name of another tag (archived ones too).
[[nodiscard]] Result<std::string> checkedName(const std::vector<Tag>& tags, std::string_view name,
                                              std::string_view ownId = {})
{
  std::string trimmed = trim(name);
  if (trimmed.empty())
    return refuse(nameRequired);
  if (characterCount(trimmed) > maxNameLength)
    return refuse(nameTooLong);
  // Duplicates are found by comparing nameKey of the trimmed name. ownId lets a tag keep its own
  // name when it is renamed.
  const std::string key = nameKey(trimmed);
  const bool taken =
      std::ranges::any_of(tags, [&](const Tag& tag) { return tag.id != ownId && nameKey(tag.name) == key; });
  if (taken)
    return refuse(nameDuplicate);
  return trimmed;
}

bool idTaken(const std::vector<Tag>& tags, std::string_view id)
{
  return std::ranges::find(tags, id, &Tag::id) != tags.end();
}

[[nodiscard]] Result<Tag> appendTag(std::vector<Tag>& tags, const NewTag& request, std::int64_t now)
{
  Tag tag;
  tag.name = TRY(checkedName(tags, request.name));
  // A caller-given id is kept trimmed, and a taken one is refused with nameDuplicate, the code
  // createTags treats as a skip.
  tag.id = trim(request.id);
  if (!tag.id.empty() && idTaken(tags, tag.id))
    return refuse(nameDuplicate);
  if (tag.id.empty()) {
    // Generated ids come from the timestamp, with a suffix counted up on collision. For example,
    // with now 5 and "tag-5" taken, the id becomes "tag-5-1", then "tag-5-2".
    const std::string base = "tag-" + std::to_string(now);
    tag.id = base;
    for (int suffix = 1; idTaken(tags, tag.id); ++suffix)
      tag.id = base + "-" + std::to_string(suffix);
  }
  tag.hue = normaliseHue(request.hue);
  // The new tag goes after the highest order, not after the count: orders 0 and 4 give 5, and an
  // empty list starts at 0.
  const auto last = std::ranges::max_element(tags, {}, &Tag::order);
  tag.order = last == tags.end() ? 0 : last->order + 1;
  tag.createdAt = now;
  tag.updatedAt = now;
  tags.push_back(tag);
  return tag;
}

// The distinct non-blank ids, trimmed, in first-seen order.
std::vector<std::string> distinct(std::span<const std::string> ids)
{
  std::vector<std::string> result;
  for (const auto& id : ids) {
    // Ids are trimmed before the blank and duplicate checks, so " a" and "a" count as one.
    std::string trimmed = trim(id);
    if (!trimmed.empty() && std::ranges::find(result, trimmed) == result.end())
      result.push_back(std::move(trimmed));
  }
  return result;
}

void assign(TagSettings& settings, const std::string& entryId, std::vector<std::string> ids,
            TagChange& change)
{
  // An empty list removes the entry's key, so no empty assignment is kept. The entry is recorded
  // either way, so store() erases or rewrites it.
  if (ids.empty())
    settings.assignments.erase(entryId);
  else
    settings.assignments[entryId] = std::move(ids);
  change.entries.push_back(entryId);
}

[[nodiscard]] Result<Tag*> findTag(TagSettings& settings, std::string_view tagId)
{
  // Ids are looked up trimmed; an unknown id is refused as unknownTag.
  Tag* tag = settings.find(trim(tagId));
  if (!tag)
    return refuse(unknownTag);
  return tag;
}

} // namespace

[[nodiscard]] Result<Tag> createTag(TagSettings& settings, const NewTag& tag, std::int64_t now,
                                    TagChange& change)
{
  TRY(requireWritable(settings));
  Tag created = TRY(appendTag(settings.tags, tag, now));
  change.tags = true;
  return created;
}

[[nodiscard]] Result<CreatedTags> createTags(TagSettings& settings, std::span<const NewTag> tags,
                                             std::int64_t now, TagChange& change)
{
  TRY(requireWritable(settings));
  // Works on a copy, so later requests in the batch also clash with names created earlier in it. A
  // duplicate is reported as a skipped trimmed name and does not stop the batch, while any other
  // refusal discards the whole batch.
  std::vector<Tag> made = settings.tags;
  CreatedTags result;
  for (const NewTag& tag : tags) {
    auto created = appendTag(made, tag, now);
    if (created)
      result.created.push_back(created->id);
    else if (created.error().code == nameDuplicate)
      result.skipped.push_back(trim(tag.name));
    else
      return std::unexpected(created.error());
  }
  // When nothing was created, settings and change stay untouched, even if names were skipped.
  if (!result.created.empty()) {
    settings.tags = std::move(made);
    change.tags = true;
  }
  return result;
}

[[nodiscard]] Result<void> updateTag(TagSettings& settings, std::string_view tagId,
                                     const std::optional<std::string>& name, const std::optional<Json>& hue,
                                     std::int64_t now, TagChange& change)
{
  TRY(requireWritable(settings));
  Tag* tag = TRY(findTag(settings, tagId));
  // A given name is checked against every other tag, and an absent one keeps the current name. If
  // neither name nor hue changes, updatedAt stays as it was too.
  const std::string newName = name ? TRY(checkedName(settings.tags, *name, tag->id)) : tag->name;
  const int newHue = hue ? normaliseHue(*hue) : tag->hue;
  if (newName == tag->name && newHue == tag->hue)
    return {};
  tag->name = newName;
  tag->hue = newHue;
  tag->updatedAt = now;
  change.tags = true;
  return {};
}

[[nodiscard]] Result<void> setArchived(TagSettings& settings, std::string_view tagId, bool archived,
                                       std::int64_t now, TagChange& change)
{
  TRY(requireWritable(settings));
  Tag* tag = TRY(findTag(settings, tagId));
  if (tag->archived == archived)
    return {};
  tag->archived = archived;
  tag->updatedAt = now;
  change.tags = true;
  // Archiving also drops the tag from the filter, where setFilterTagIds refuses archived tags;
  // unarchiving does not put it back.
  if (archived && std::erase(settings.filterTagIds, tag->id) > 0)
    change.filter = true;
  return {};
}

[[nodiscard]] Result<void> setEntryTags(TagSettings& settings, std::string_view entryId,
                                        std::span<const std::string> tagIds, TagChange& change)
{
  TRY(requireWritable(settings));
  const std::string id = trim(entryId);
  // A blank entry id is accepted and does nothing.
  if (id.empty())
    return {};
  const auto found = settings.assignments.find(id);
  static const std::vector<std::string> none;
  const auto& carried = found == settings.assignments.end() ? none : found->second;
  auto wanted = distinct(tagIds);
  for (const auto& tagId : wanted) {
    const Tag* tag = settings.find(tagId);
    if (!tag)
      return refuse(unknownTag);
    // An archived tag may stay on an entry that already carries it, but it cannot be newly added.
    if (tag->archived && std::ranges::find(carried, tagId) == carried.end())
      return refuse(archivedTag);
  }
  // The lists are compared in order, so the same ids in another order count as a change and get
  // stored.
  if (wanted == carried)
    return {};
  assign(settings, id, std::move(wanted), change);
  return {};
}

[[nodiscard]] Result<void> addEntryTag(TagSettings& settings, std::span<const std::string> entryIds,
                                       std::string_view tagId, TagChange& change)
{
  TRY(requireWritable(settings));
  const Tag* tag = TRY(findTag(settings, tagId));
  if (tag->archived)
    return refuse(archivedTag);
  for (const auto& entryId : distinct(entryIds)) {
    // Works on a copy of the entry's ids, assigned back so assign records the entry. Entries that
    // already carry the tag are skipped and left unrecorded.
    auto ids = settings.assignments.contains(entryId) ? settings.assignments.at(entryId)
                                                      : std::vector<std::string>();
    if (std::ranges::find(ids, tag->id) != ids.end())
      continue;
    ids.push_back(tag->id);
    assign(settings, entryId, std::move(ids), change);
  }
  return {};
}

[[nodiscard]] Result<void> removeEntryTag(TagSettings& settings, std::span<const std::string> entryIds,
                                          const std::optional<std::string>& tagId, TagChange& change)
{
  TRY(requireWritable(settings));
  // Without a tagId, every tag of each entry is removed. With one, entries that do not carry it
  // are skipped.
  const std::string removed = tagId ? trim(*tagId) : std::string();
  for (const auto& entryId : distinct(entryIds)) {
    const auto found = settings.assignments.find(entryId);
    if (found == settings.assignments.end())
      continue;
    auto ids = found->second;
    if (!tagId)
      ids.clear();
    else if (std::erase(ids, removed) == 0)
      continue;
    assign(settings, entryId, std::move(ids), change);
  }
  return {};
}

[[nodiscard]] Result<void> copyEntryTags(TagSettings& settings, std::string_view sourceId,
                                         std::span<const std::string> targetIds, TagChange& change)
{
  TRY(requireWritable(settings));
  std::vector<std::string> carried;
  // Only the source's tags that still exist are copied, in the source's order. An unknown or
  // untagged source changes nothing, and archived tags are copied like any other.
  for (const Tag* tag : tagsOf(settings, trim(sourceId)))
    carried.push_back(tag->id);
  if (carried.empty())
    return {};
  for (const auto& entryId : distinct(targetIds)) {
    auto ids = settings.assignments.contains(entryId) ? settings.assignments.at(entryId)
                                                      : std::vector<std::string>();
    const auto before = ids.size();
    for (const auto& id : carried)
      if (std::ranges::find(ids, id) == ids.end())
        ids.push_back(id);
    // Only targets that gained an id are recorded.
    if (ids.size() != before)
      assign(settings, entryId, std::move(ids), change);
  }
  return {};
}

[[nodiscard]] Result<void> setFilterTagIds(TagSettings& settings, std::span<const std::string> tagIds,
                                           TagChange& change)
{
  TRY(requireWritable(settings));
  // Every id is checked before the filter is replaced, so a refusal leaves the old filter as it
  // was.
  auto wanted = distinct(tagIds);
  for (const auto& tagId : wanted) {
    const Tag* tag = settings.find(tagId);
    if (!tag)
      return refuse(unknownTag);
    if (tag->archived)
      return refuse(archivedTag);
  }
  if (wanted == settings.filterTagIds)
    return {};
  settings.filterTagIds = std::move(wanted);
  change.filter = true;
  return {};
}

std::vector<const Tag*> tagsOf(const TagSettings& settings, std::string_view entryId)
{
  std::vector<const Tag*> tags;
  const auto found = settings.assignments.find(entryId);
  if (found == settings.assignments.end())
    return tags;
  // Ids whose tag no longer exists are skipped.
  for (const auto& id : found->second)
    if (const Tag* tag = settings.find(id))
      tags.push_back(tag);
  return tags;
}

std::map<std::string, std::int64_t, std::less<>>
usageCounts(const TagSettings& settings, const std::function<bool(std::string_view)>& entryExists)
{
  std::map<std::string, std::int64_t, std::less<>> counts;
  // Every tag starts at zero, so unused tags appear with 0 and ids without a tag are never
  // counted.
  for (const Tag& tag : settings.tags)
    counts[tag.id] = 0;
  for (const auto& [entryId, ids] : settings.assignments) {
    // Assignments of entries that entryExists rejects add nothing to any count.
    if (!entryExists(entryId))
      continue;
    for (const auto& id : ids)
      if (const auto found = counts.find(id); found != counts.end())
        ++found->second;
  }
  return counts;
}

} // namespace tallyhour::tagging
