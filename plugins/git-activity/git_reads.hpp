#pragma once

// Reading the repositories for a range: one after the other through the host's git reader, then,
// once the last has answered, the drafts computed from the workspace as it is at that moment and
// merged into the stored ones.

#include "plugins/git-activity/git_workspace.hpp"

#include <map>
#include <string>

namespace tallyhour::git_activity {

inline constexpr Time readAgainAfterMs = 300'000;
inline constexpr Time longestAutomaticRangeMs = 8LL * 24 * 3'600'000;

// What the plugin remembers between reads while the registry lives.
struct ReadMemory {
  bool running = false;
  // When each key was read last.
  std::map<std::string, Time> readAt;
};

// A local instant as the reader takes it: `2025-03-01T00:00:00+01:00`.
std::string localIsoTime(Time instant);

// What decides whether a range must be read again: the range, every enabled repository's id, path,
// project, activity, addresses and rules, the session rules and the global addresses.
std::string readKey(TimeSpan range, const std::vector<GitRepository>& repositories,
                    const GitSettings& settings);

// The answer of one repository, as the reader gives it.
struct RepositoryAnswer {
  std::string repositoryId;
  Result<Json> answer;
};

// Steps 2 to 5 of a read, on the UI thread: adopts the user's address, computes and merges the
// drafts, and shows the notices. `manual` for "Read again".
[[nodiscard]] Result<void> finishRead(PluginApi& api, TimeSpan range,
                                      const std::vector<RepositoryAnswer>& answers, bool manual);

// Reads at once ("Read again"); refused with `desktopOnly` without the host's reader.
[[nodiscard]] Result<void> readNow(PluginApi& api, TimeSpan range);
// The automatic read of the calendar: only for ranges up to 8 days, with an enabled repository, not
// while a read runs, and not within 5 minutes of a read with the same key.
void readAutomatically(PluginApi& api, TimeSpan range);

} // namespace tallyhour::git_activity
