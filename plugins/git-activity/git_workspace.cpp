#include "plugins/git-activity/git_workspace.hpp"

#include <algorithm>
#include <array>

namespace tallyhour::git_activity {
namespace {

const PluginRecordList* collectionOf(const WorkspaceState& state, std::string_view collection)
{
  const PluginDataMap& data = *state.plugins.data;
  const auto plugin = data.find(std::string(pluginId));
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

constexpr std::array<std::string_view, 14> knownCodes = {
    "desktopOnly",  "invalidRequest", "notFound",      "notARepository",      "gitMissing",
    "timeout",      "tooLarge",       "failed",        "duplicateRepository", "draftMissing",
    "invalidRange", "projectMissing", "overlapsEntry", "draftConflict"};

} // namespace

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
  return i18n.t("gitActivity.errors." + std::string(known ? code : "failed"));
}

std::unexpected<Error> refuse(const I18n& i18n, std::string_view code)
{
  return fail(std::string(code), errorMessage(i18n, code));
}

} // namespace tallyhour::git_activity
