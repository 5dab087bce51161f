/*
 * Turns stored registry JSON into a WorkspaceRegistry, builds the one-entry default, and chooses
 * the workspace to open. normaliseRegistry keeps each entry whose id, record id and uniqueness
 * checks pass. It reads the other fields through small readers that fall back instead of failing.
 * It then puts a default entry first when no entry holds the record id `current`.
 * pickActiveWorkspace relies on the list being non-empty, which both builders guarantee.
 */
#include "core/workspaces/workspace_registry.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tallyhour {
namespace {

constexpr std::string_view defaultId = "ws_default";

bool isWordCharacter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isWorkspaceId(std::string_view id)
{
  // Accepts "ws_" plus at least one letter, digit, underscore or hyphen: "ws_team-2" passes, while
  // "ws_" alone and "ws_a.b" do not.
  return id.size() > 3 && id.starts_with("ws_") &&
         std::all_of(id.begin() + 3, id.end(), [](char c) { return isWordCharacter(c) || c == '-'; });
}

// A missing or non-string member reads as empty, which the id and record checks then reject.
std::string stringMember(const Json& object, const char* key)
{
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Time timeMember(const Json& object, const char* key, Time fallback)
{
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number())
    return fallback;
  const double value = found->get<double>();
  // Numbers are rounded to the nearest millisecond, so 1.6 becomes 2; a non-finite value takes the
  // fallback.
  return std::isfinite(value) ? static_cast<Time>(std::llround(value)) : fallback;
}

Json linkOf(const Json& entry)
{
  Json link = Json::object();
  const auto found = entry.find("link");
  if (found == entry.end() || !found->is_object())
    return link;
  for (const auto& [key, value] : found->items()) {
    // Pairs are dropped whole, never shortened. A key must be 1 to 32 word characters, and a value
    // must be a string that cutting to 200 characters leaves unchanged.
    const bool validKey =
        !key.empty() && key.size() <= 32 && std::all_of(key.begin(), key.end(), isWordCharacter);
    if (validKey && value.is_string() &&
        firstCharacters(value.get<std::string>(), 200) == value.get<std::string>())
      link[key] = value;
  }
  return link;
}

WorkspaceEntry defaultEntry(std::string id, Time now)
{
  // The type, name and link keep their member defaults, so a default entry is self-managed,
  // unnamed and unlinked.
  return WorkspaceEntry{.id = std::move(id), .recordId = "current", .createdAt = now, .updatedAt = now};
}

} // namespace

WorkspaceRegistry defaultRegistry(Time now)
{
  return WorkspaceRegistry{{defaultEntry(std::string(defaultId), now)}};
}

WorkspaceRegistry normaliseRegistry(const Json& value, Time now)
{
  WorkspaceRegistry registry;
  const auto list = value.is_object() ? value.find("workspaces") : value.end();
  // Only accepted entries enter these sets, so the first of repeated ids or record ids wins.
  std::set<std::string, std::less<>> ids;
  std::set<std::string, std::less<>> recordIds;
  if (value.is_object() && list != value.end() && list->is_array()) {
    for (const auto& item : *list) {
      if (!item.is_object())
        continue;
      WorkspaceEntry entry;
      entry.id = stringMember(item, "id");
      entry.recordId = stringMember(item, "recordId");
      // For id "ws_a", only "current" or "ws:ws_a" is accepted; together with the record-id set,
      // this leaves at most one entry on `current`.
      const bool validRecord = entry.recordId == "current" || entry.recordId == "ws:" + entry.id;
      if (!isWorkspaceId(entry.id) || !validRecord || ids.contains(entry.id) ||
          recordIds.contains(entry.recordId))
        continue;
      // A type that is unknown or missing becomes self_managed.
      entry.type = parseWorkspaceType(stringMember(item, "type")).value_or(WorkspaceType::self_managed);
      entry.name = firstCharacters(collapseSpaces(stringMember(item, "name")), 80);
      entry.link = linkOf(item);
      entry.createdAt = timeMember(item, "createdAt", now);
      // updatedAt falls back to the createdAt already resolved, so an entry missing both gets now
      // twice.
      entry.updatedAt = timeMember(item, "updatedAt", entry.createdAt);
      // Only the status "archived" archives an entry; any other status, or none, keeps it active.
      entry.archived = stringMember(item, "status") == "archived";
      ids.insert(entry.id);
      recordIds.insert(entry.recordId);
      registry.workspaces.push_back(std::move(entry));
    }
  }
  if (!recordIds.contains("current")) {
    std::string id(defaultId);
    // If "ws_default" is already taken by an entry stored under "ws:ws_default", the new default
    // gets "-" and now appended. For a now of 123 that gives "ws_default-123", which still passes
    // isWorkspaceId.
    if (ids.contains(id))
      id += "-" + std::to_string(now);
    registry.workspaces.insert(registry.workspaces.begin(), defaultEntry(std::move(id), now));
  }
  return registry;
}

const WorkspaceEntry& pickActiveWorkspace(const WorkspaceRegistry& registry,
                                          std::optional<std::string_view> storedId)
{
  const auto& all = registry.workspaces;
  if (storedId) {
    const auto named =
        std::find_if(all.begin(), all.end(), [&](const WorkspaceEntry& e) { return e.id == *storedId; });
    // A stored id that is archived or unknown is passed over rather than opened.
    if (named != all.end() && !named->archived)
      return *named;
  }
  const auto active =
      std::find_if(all.begin(), all.end(), [](const WorkspaceEntry& e) { return !e.archived; });
  // When every entry is archived, the first one is returned anyway.
  return active != all.end() ? *active : all.front();
}

} // namespace tallyhour
