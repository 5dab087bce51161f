#pragma once

// The plugin's records as they stand in a workspace state, read without copying the collections,
// and what the drafts are cut around: the entries and the running timer.

#include "plugins/git-activity/git_proposals.hpp"

#include "core/plugins/plugin_api.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace tallyhour::git_activity {

GitSettings readSettings(const WorkspaceState& state);
std::vector<GitRepository> readRepositories(const WorkspaceState& state);
std::vector<GitDraft> readDrafts(const WorkspaceState& state);
std::vector<GitDecision> readDecisions(const WorkspaceState& state);
// The shas of every decision.
ShaSet decidedShas(const WorkspaceState& state);

// The same, parsed once per stored version of their list while the registry lives: the calendar asks
// for them on every redraw.
std::shared_ptr<const std::vector<GitDraft>> cachedDrafts(PluginApi& api, const WorkspaceState& state);
std::shared_ptr<const ShaSet> cachedDecidedShas(PluginApi& api, const WorkspaceState& state);
std::shared_ptr<const std::vector<GitRepository>> cachedRepositories(PluginApi& api,
                                                                     const WorkspaceState& state);

// The entries that overlap `span`, and the running timer as an entry up to `now` (at least 1 ms).
BusyTimes busyTimes(const WorkspaceState& state, TimeSpan span, Time now);
// Whether any entry, or the running timer, overlaps [start, end).
bool overlapsEntry(const WorkspaceState& state, Time start, Time end, Time now);

// Writes the whole list of drafts, sorted and with their conflicts marked.
[[nodiscard]] Result<void> storeDrafts(PluginApi& api, std::vector<GitDraft> drafts);
[[nodiscard]] Result<void> storeSettings(PluginApi& api, const GitSettings& settings);

// The message of a failure code of this plugin (`notFound`, `draftMissing`, …); any other code counts
// as `failed`.
std::string errorMessage(const I18n& i18n, std::string_view code);
[[nodiscard]] std::unexpected<Error> refuse(const I18n& i18n, std::string_view code);

} // namespace tallyhour::git_activity
