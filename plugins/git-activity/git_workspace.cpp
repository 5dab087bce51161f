/*
 * Reads the plugin's collections and settings out of a workspace state, caches the parsed drafts,
 * decision shas and repositories per version of their list, works out the busy times of entries
 * and the running timer, and writes drafts and settings back through the plugin api.
 * `collectionOf` finds the plugin's entry and then the collection in the state's plugin data and
 * answers a pointer into it, while the readers normalise a copied array of its records. Failure
 * codes map to localised messages, and an unknown code falls back to `failed`.
 */
#include "plugins/git-activity/git_workspace.hpp"

#include <algorithm>
#include <array>

namespace tallyhour::git_activity {
namespace {

const PluginRecordList* collectionOf(const WorkspaceState& state, std::string_view collection)
{
  const PluginDataMap& data = *state.plugins.data;
  const auto plugin = data.find(std::string(pluginId));
  // No data for the plugin, or no such collection, gives nullptr, which callers treat as no
  // records.
  if (plugin == data.end())
    return nullptr;
  const auto found = plugin->second.find(std::string(collection));
  return found == plugin->second.end() ? nullptr : &found->second;
}

Json recordsOf(const WorkspaceState& state, std::string_view collection)
{
  Json records = Json::array();
  if (const auto* list = collectionOf(state, collection)) {
    for (const Json& record : *list)
      records.push_back(record);
  }
  return records;
}

// The codes that have a message of their own; `errorMessage` maps every other code to `failed`.
constexpr std::array<std::string_view, 14> knownCodes = {
    "desktopOnly",  "invalidRequest", "notFound",      "notARepository",      "gitMissing",
    "timeout",      "tooLarge",       "failed",        "duplicateRepository", "draftMissing",
    "invalidRange", "projectMissing", "overlapsEntry", "draftConflict"};

// A value made from one collection, kept until the collection's list changes. Lists share their
// chunks until written, so the same chunks mean the same records.
template <class T> struct CollectionCache {
  // The list's chunk pointers at the time `value` was made; `value` stays null until the first
  // `keep`.
  std::vector<std::shared_ptr<const std::vector<Json>>> chunks;
  std::shared_ptr<const T> value;

  bool holds(const PluginRecordList* list) const
  {
    // A missing collection counts as zero chunks. Chunks are compared by pointer, so a rewritten
    // chunk or a changed count misses the cache.
    const std::size_t count = list ? list->chunkCount() : 0;
    if (!value || chunks.size() != count)
      return false;
    for (std::size_t k = 0; k < count; ++k) {
      if (chunks[k] != list->chunk(k))
        return false;
    }
    return true;
  }

  void keep(const PluginRecordList* list, std::shared_ptr<const T> made)
  {
    chunks.clear();
    // Holding the chunks keeps them alive, so their addresses can't be reused by a later list and
    // match by accident.
    for (std::size_t k = 0; list && k < list->chunkCount(); ++k)
      chunks.push_back(list->chunk(k));
    value = std::move(made);
  }
};

// Distinct types give each collection its own slot in the registry cache's `get`.
struct DraftsCache : CollectionCache<std::vector<GitDraft>> {};
struct DecisionsCache : CollectionCache<ShaSet> {};
struct RepositoriesCache : CollectionCache<std::vector<GitRepository>> {};

template <class Cache, class Make>
std::shared_ptr<const typename decltype(Cache::value)::element_type>
cachedOf(PluginApi& api, const WorkspaceState& state, std::string_view collection, Make make)
{
  using Value = typename decltype(Cache::value)::element_type;
  auto cache = api.cache();
  // Without a registry cache, the collection is parsed on every call.
  if (!cache)
    return std::make_shared<const Value>(make(state));
  auto& held = (*cache)->get<Cache>();
  const PluginRecordList* list = collectionOf(state, collection);
  // The value is rebuilt only when the chunks changed; a pointer handed out earlier stays valid
  // after a rebuild.
  if (!held.holds(list))
    held.keep(list, std::make_shared<const Value>(make(state)));
  return held.value;
}

} // namespace

std::shared_ptr<const std::vector<GitDraft>> cachedDrafts(PluginApi& api, const WorkspaceState& state)
{
  return cachedOf<DraftsCache>(api, state, draftsCollection, readDrafts);
}

std::shared_ptr<const ShaSet> cachedDecidedShas(PluginApi& api, const WorkspaceState& state)
{
  return cachedOf<DecisionsCache>(api, state, decisionsCollection, decidedShas);
}

std::shared_ptr<const std::vector<GitRepository>> cachedRepositories(PluginApi& api,
                                                                     const WorkspaceState& state)
{
  return cachedOf<RepositoriesCache>(api, state, repositoriesCollection, readRepositories);
}

GitSettings readSettings(const WorkspaceState& state)
{
  const Json& all = *state.plugins.settings;
  const auto found = all.find(pluginId);
  return found == all.end() ? GitSettings{} : normaliseSettings(*found);
}

std::vector<GitRepository> readRepositories(const WorkspaceState& state)
{
  return normaliseRepositories(recordsOf(state, repositoriesCollection));
}

std::vector<GitDraft> readDrafts(const WorkspaceState& state)
{
  return normaliseDrafts(recordsOf(state, draftsCollection));
}

std::vector<GitDecision> readDecisions(const WorkspaceState& state)
{
  return normaliseDecisions(recordsOf(state, decisionsCollection));
}

ShaSet decidedShas(const WorkspaceState& state)
{
  ShaSet shas;
  if (const auto* list = collectionOf(state, decisionsCollection)) {
    shas.reserve(list->size());
    for (const Json& record : *list) {
      const auto sha = record.find("sha");
      // Records without a string sha are skipped, and a sha decided twice appears once.
      if (sha != record.end() && sha->is_string())
        shas.insert(sha->get<std::string>());
    }
  }
  return shas;
}

BusyTimes busyTimes(const WorkspaceState& state, TimeSpan span, Time now)
{
  std::vector<TimeSpan> spans;
  for (const TimeEntry& entry : state.entries) {
    const Time end = entry.startTime + entry.durationMs;
    // Half-open overlap: for the span 10:00–11:00, an entry from 09:00 to 10:00 is not included.
    if (entry.startTime < span.end && span.start < end)
      spans.push_back({entry.startTime, end});
  }
  if (state.activeTimer)
    spans.push_back({state.activeTimer->startedAt, std::max(state.activeTimer->startedAt + 1, now)});
  return BusyTimes(std::move(spans));
}

bool overlapsEntry(const WorkspaceState& state, Time start, Time end, Time now)
{
  return busyTimes(state, {start, end}, now).overlaps(start, end);
}

[[nodiscard]] Result<void> storeDrafts(PluginApi& api, std::vector<GitDraft> drafts)
{
  sortDrafts(drafts);
  markConflicts(drafts);
  TRY(api.setPluginData(draftsCollection, toJson(drafts)));
  return {};
}

[[nodiscard]] Result<void> storeSettings(PluginApi& api, const GitSettings& settings)
{
  TRY(api.setPluginSettings(toJson(settings)));
  return {};
}

std::string errorMessage(const I18n& i18n, std::string_view code)
{
  const bool known = std::ranges::find(knownCodes, code) != knownCodes.end();
  // An unknown code such as a misspelt one reads the `gitActivity.errors.failed` message.
  return i18n.t("gitActivity.errors." + std::string(known ? code : "failed"));
}

std::unexpected<Error> refuse(const I18n& i18n, std::string_view code)
{
  // The error keeps the given code even when its message falls back to `failed`.
  return fail(std::string(code), errorMessage(i18n, code));
}

} // namespace tallyhour::git_activity
