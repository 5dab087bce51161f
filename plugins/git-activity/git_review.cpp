/*
 * Reviews drafts: edits or moves them, approves them into time entries, rejects them, handles
 * batches, and undoes decisions. Approving and rejecting both go through settle, which writes one
 * decision record per sha, then stores the draft list without the draft. A failure in either step
 * rolls back what was written, and approval also deletes the entry it added. Each notice's undo
 * data is held in the registry cache under a numbered token until runUndo uses it.
 */
#include "plugins/git-activity/git_review.hpp"

#include "core/base/text.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace tallyhour::git_activity {
namespace {

// The undo of each notice shown, by its token, while the registry lives.
struct UndoMemory {
  // Tokens start at 1 and grow by one for each notice that offers undo.
  std::int64_t next = 1;
  // An entry stays until its undo succeeds, so a failed undo can be tried again.
  std::map<std::int64_t, std::vector<DecidedDraft>> held;
};

// Returns the whole list with the index, so the caller can change or remove the draft and store
// the full list.
[[nodiscard]] Result<std::pair<std::vector<GitDraft>, std::size_t>> findDraft(PluginApi& api,
                                                                              std::string_view draftId)
{
  auto drafts = readDrafts(api.stateSnapshot());
  const auto found = std::ranges::find(drafts, draftId, &GitDraft::id);
  if (found == drafts.end())
    return refuse(api.i18n(), "draftMissing");
  const auto at = static_cast<std::size_t>(found - drafts.begin());
  return std::pair{std::move(drafts), at};
}

// A draft without a project never counts as active, so it cannot be approved.
bool projectActive(const WorkspaceState& state, const std::optional<std::string>& projectId)
{
  if (!projectId)
    return false;
  return std::ranges::any_of(
      state.projects, [&](const Project& project) { return project.id == *projectId && !project.archived; });
}

[[nodiscard]] Result<void> writeDecisions(PluginApi& api, const GitDraft& draft, bool approved,
                                          const std::optional<std::string>& entryId)
{
  std::vector<std::string> written;
  // Each decision reads the clock itself, so decisions from one draft may get slightly different
  // decidedAt values.
  for (const auto& sha : draft.shas) {
    const GitDecision decision{sha, approved, entryId, draft.repositoryId, api.clock().now()};
    if (auto put = api.putPluginRecord(decisionsCollection, toJson(decision)); !put) {
      // On a failed put, the decisions written so far are removed (their results are ignored), so
      // no partial set is kept.
      for (const auto& done : written)
        static_cast<void>(api.removePluginRecord(decisionsCollection, done));
      return std::unexpected(put.error());
    }
    written.push_back(sha);
  }
  return {};
}

void removeDecisions(PluginApi& api, const GitDraft& draft)
{
  for (const auto& sha : draft.shas)
    static_cast<void>(api.removePluginRecord(decisionsCollection, sha));
}

// Writes the decisions and removes the draft; on failure nothing of it stays.
[[nodiscard]] Result<void> settle(PluginApi& api, std::vector<GitDraft> drafts, std::size_t at, bool approved,
                                  const std::optional<std::string>& entryId)
{
  // Copied before the erase, which would invalidate a reference, because the decisions may have to
  // be removed again.
  const GitDraft draft = drafts[at];
  TRY(writeDecisions(api, draft, approved, entryId));
  drafts.erase(drafts.begin() + static_cast<std::ptrdiff_t>(at));
  if (auto stored = storeDrafts(api, std::move(drafts)); !stored) {
    removeDecisions(api, draft);
    return std::unexpected(stored.error());
  }
  return {};
}

// Formats the count as plain digits for the batch notice.
std::string countText(std::size_t count)
{
  return std::to_string(count);
}

Json undoAction(PluginApi& api, std::vector<DecidedDraft> decided)
{
  auto cache = api.cache();
  // Without a cache, the notice gets empty options and offers no undo.
  if (!cache)
    return Json::object();
  auto& memory = (*cache)->get<UndoMemory>();
  const std::int64_t token = memory.next++;
  memory.held.emplace(token, std::move(decided));
  return Json{{"action",
               {{"label", api.i18n().t("gitActivity.undo")},
                {"command", "core.gitUndo"},
                {"args", {{"token", token}}}}}};
}

} // namespace

[[nodiscard]] Result<GitDraft> editDraft(PluginApi& api, std::string_view draftId, const DraftEdit& edit)
{
  // An empty or backward range is refused before the draft is looked up. For example, start 10 and
  // end 10 is refused.
  if (edit.end <= edit.start)
    return refuse(api.i18n(), "invalidRange");
  auto [drafts, at] = TRY(findDraft(api, draftId));
  GitDraft& draft = drafts[at];
  draft.start = edit.start;
  draft.end = edit.end;
  draft.projectId = edit.projectId;
  // An activity is kept only together with a project; clearing the project clears the activity as
  // well.
  draft.activityId = edit.projectId ? edit.activityId : std::nullopt;
  draft.note = trim(firstCharacters(trim(edit.note), maxEditedNoteLength));
  draft.edited = true;
  // Copied before the list is moved into storeDrafts, so the stored state can be returned.
  GitDraft changed = draft;
  TRY(storeDrafts(api, std::move(drafts)));
  return changed;
}

[[nodiscard]] Result<GitDraft> moveDraft(PluginApi& api, std::string_view draftId, Time start, Time end)
{
  const auto [drafts, at] = TRY(findDraft(api, draftId));
  const GitDraft& draft = drafts[at];
  // Keeps the project, activity and note, and goes through editDraft, so a moved draft is also
  // marked edited and its note is trimmed again.
  return editDraft(api, draftId, {start, end, draft.projectId, draft.activityId, draft.note});
}

[[nodiscard]] Result<DecidedDraft> approveDraft(PluginApi& api, std::string_view draftId)
{
  auto [drafts, at] = TRY(findDraft(api, draftId));
  const GitDraft draft = drafts[at];
  const WorkspaceState state = api.stateSnapshot();
  // Checked in this order: conflict, then project, then overlap with existing entries at the
  // current time, so the first check that fails decides the refusal given.
  if (draft.conflict)
    return refuse(api.i18n(), "draftConflict");
  if (!projectActive(state, draft.projectId))
    return refuse(api.i18n(), "projectMissing");
  if (overlapsEntry(state, draft.start, draft.end, api.clock().now()))
    return refuse(api.i18n(), "overlapsEntry");
  // A draft without an activity is booked with an empty activity id.
  const Json entry = TRY(api.addEntry(NewEntry{*draft.projectId, draft.activityId.value_or(""), draft.start,
                                               draft.end - draft.start, draft.note, std::nullopt}));
  const std::string entryId = entry.at("id").get<std::string>();
  if (auto settled = settle(api, std::move(drafts), at, true, entryId); !settled) {
    // The entry is added before the draft is settled, so it is deleted again when settling fails.
    static_cast<void>(api.deleteEntry(entryId));
    return std::unexpected(settled.error());
  }
  return DecidedDraft{draft, entryId};
}

[[nodiscard]] Result<DecidedDraft> rejectDraft(PluginApi& api, std::string_view draftId)
{
  auto [drafts, at] = TRY(findDraft(api, draftId));
  const GitDraft draft = drafts[at];
  TRY(settle(api, std::move(drafts), at, false, std::nullopt));
  return DecidedDraft{draft, std::nullopt};
}

// Each draft is decided on its own against freshly read drafts. A failure is only counted and does
// not undo the drafts already decided.
ManyDecided decideMany(PluginApi& api, const std::vector<std::string>& draftIds, bool approve)
{
  ManyDecided outcome;
  for (const auto& id : draftIds) {
    auto decided = approve ? approveDraft(api, id) : rejectDraft(api, id);
    if (decided)
      outcome.decided.push_back(std::move(*decided));
    else
      ++outcome.failed;
  }
  return outcome;
}

[[nodiscard]] Result<void> undoDecisions(PluginApi& api, const std::vector<DecidedDraft>& decided)
{
  // Every invoiced entry is checked before anything is deleted, so a locked entry refuses the
  // whole undo up front.
  const WorkspaceState state = api.stateSnapshot();
  for (const auto& item : decided) {
    if (!item.entryId)
      continue;
    const auto entry = std::ranges::find(state.entries, *item.entryId, &TimeEntry::id);
    if (entry != state.entries.end() && entry->invoiced)
      return fail("entryInvoicedLocked", api.i18n().t("gitActivity.undoInvoiced"));
  }
  // Works in reverse order of the decisions, deleting each entry and then removing its draft's
  // decisions.
  for (auto item = decided.rbegin(); item != decided.rend(); ++item) {
    if (item->entryId)
      TRY(api.deleteEntry(*item->entryId));
    removeDecisions(api, item->draft);
  }
  // Drafts are read again after the deletions, and each decided draft replaces any draft with the
  // same id before the list is stored.
  auto drafts = readDrafts(api.stateSnapshot());
  for (const auto& item : decided) {
    std::erase_if(drafts, [&](const GitDraft& draft) { return draft.id == item.draft.id; });
    drafts.push_back(item.draft);
  }
  TRY(storeDrafts(api, std::move(drafts)));
  return {};
}

[[nodiscard]] Result<void> decideWithNotice(PluginApi& api, std::string_view draftId, bool approve)
{
  auto decided = approve ? approveDraft(api, draftId) : rejectDraft(api, draftId);
  if (!decided) {
    api.showNotice(decided.error().message, "error", Json::object());
    return std::unexpected(decided.error());
  }
  const auto& i18n = api.i18n();
  api.showNotice(i18n.t(approve ? "gitActivity.approved" : "gitActivity.rejected"), "success",
                 undoAction(api, {std::move(*decided)}));
  return {};
}

void decideManyWithNotice(PluginApi& api, const std::vector<std::string>& draftIds, bool approve)
{
  auto outcome = decideMany(api, draftIds, approve);
  const std::string message = api.i18n().t(
      approve ? "gitActivity.approvedMany" : "gitActivity.rejectedMany",
      {{"count", countText(outcome.decided.size())}, {"failed", std::to_string(outcome.failed)}});
  // Undo is offered only when at least one draft was decided. The notice kind is "error" whenever
  // any draft failed, even if others succeeded.
  const Json options = outcome.decided.empty() ? Json::object() : undoAction(api, std::move(outcome.decided));
  api.showNotice(message, outcome.failed > 0 ? "error" : "success", options);
}

// An unknown token, for example one already used or from before the cache was cleared, gives false
// rather than an error.
[[nodiscard]] Result<bool> runUndo(PluginApi& api, std::int64_t token)
{
  auto& memory = TRY(api.cache())->get<UndoMemory>();
  const auto found = memory.held.find(token);
  if (found == memory.held.end())
    return false;
  if (auto undone = undoDecisions(api, found->second); !undone) {
    api.showNotice(undone.error().message, "error", Json::object());
    return std::unexpected(undone.error());
  }
  memory.held.erase(found);
  return true;
}

} // namespace tallyhour::git_activity
