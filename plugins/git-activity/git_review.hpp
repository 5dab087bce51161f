#pragma once

// What the user does with drafts: edit them, approve them into time entries, reject them, many at
// once, and undo an approval or rejection.

#include "plugins/git-activity/git_workspace.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::git_activity {

struct DraftEdit {
  Time start = 0;
  Time end = 0;
  std::optional<std::string> projectId;
  std::optional<std::string> activityId;
  std::string note;
};

// `invalidRange` unless end is after start; `draftMissing` for a draft that is gone. The draft
// becomes edited.
[[nodiscard]] Result<GitDraft> editDraft(PluginApi& api, std::string_view draftId, const DraftEdit& edit);
// Moves a draft to new times, keeping the rest.
[[nodiscard]] Result<GitDraft> moveDraft(PluginApi& api, std::string_view draftId, Time start, Time end);

// A decided draft as it was, and the entry its approval created.
struct DecidedDraft {
  GitDraft draft;
  std::optional<std::string> entryId;
};

// Approval checks the project (`projectMissing`) and the overlap with entries (`overlapsEntry`),
// then creates the entry, writes a decision per sha and removes the draft. A failing step takes the
// earlier ones back, so the workspace ends either with all of them or with none.
[[nodiscard]] Result<DecidedDraft> approveDraft(PluginApi& api, std::string_view draftId);
[[nodiscard]] Result<DecidedDraft> rejectDraft(PluginApi& api, std::string_view draftId);

struct ManyDecided {
  std::vector<DecidedDraft> decided;
  int failed = 0;
};
ManyDecided decideMany(PluginApi& api, const std::vector<std::string>& draftIds, bool approve);

// Takes decisions back, the last first: deletes the created entries, removes the decisions of the
// drafts' shas and puts the drafts back. An entry that can no longer be deleted (invoiced since)
// refuses the whole undo with the store's reason, and nothing changes: dropping the decisions alone
// would propose booked commits again.
[[nodiscard]] Result<void> undoDecisions(PluginApi& api, const std::vector<DecidedDraft>& decided);

// Approves or rejects with the notice and its Undo, as the calendar and the editor do.
[[nodiscard]] Result<void> decideWithNotice(PluginApi& api, std::string_view draftId, bool approve);
void decideManyWithNotice(PluginApi& api, const std::vector<std::string>& draftIds, bool approve);
// Runs the Undo of a notice; false when it is no longer held.
[[nodiscard]] Result<bool> runUndo(PluginApi& api, std::int64_t token);

} // namespace tallyhour::git_activity
