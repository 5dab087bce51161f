/*
 * Runs the data check off the UI thread and decides which result to keep. start queues the
 * caller's callback and either launches a worker or, if one is already running, marks that another
 * run is needed. launch snapshots the workspace and sends runCheck's outcome back to finished.
 * finished keeps the outcome only when no rerun was asked for, the scope is unchanged and
 * sameCheckInputs finds the snapshot still current; it then clears the settled ids and calls every
 * queued callback. Otherwise it launches again and the callbacks keep waiting.
 */
#include "plugins/consistency-check/check_runs.hpp"

#include <utility>

namespace tallyhour::consistency_check {
namespace {

// Equal when both lists have the same number of chunks and each pair of chunks compares equal.
template <class List> bool sameChunks(const List& a, const List& b)
{
  if (a.chunkCount() != b.chunkCount())
    return false;
  for (std::size_t k = 0; k < a.chunkCount(); ++k)
    if (a.chunk(k) != b.chunk(k))
      return false;
  return true;
}

} // namespace

const Finding* CheckOutcome::find(std::string_view id) const
{
  const auto found = positions.find(id);
  return found == positions.end() ? nullptr : &findings[found->second];
}

std::shared_ptr<CheckOutcome> runCheck(WorkspaceState state, WorkspaceType type, OverlapScope scope)
{
  auto outcome = std::make_shared<CheckOutcome>();
  // The findings are computed from the state before that state is moved into the outcome.
  outcome->findings = checkWorkspace(state, type, scope);
  outcome->input = std::move(state);
  outcome->type = type;
  outcome->scope = scope;
  const auto& findings = outcome->findings;
  outcome->positions.reserve(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    // The keys of positions are views into findings[i].id, so the findings vector must not change
    // after this loop. A duplicate id keeps its first index.
    outcome->positions.emplace(findings[i].id, i);
    // A group is a run of consecutive findings with the same rule. Rules A, A, B give {A,0,2} and
    // {B,2,3}, and a rule that comes back later starts a second group.
    if (outcome->groups.empty() || outcome->groups.back().rule != findings[i].rule)
      outcome->groups.push_back({findings[i].rule, i, i});
    outcome->groups.back().end = i + 1;
  }
  return outcome;
}

bool sameCheckInputs(const WorkspaceState& a, const WorkspaceState& b)
{
  return a.activityScope == b.activityScope && a.company == b.company && sameChunks(a.projects, b.projects) &&
         sameChunks(a.activities, b.activities) && sameChunks(a.entries, b.entries) &&
         sameChunks(a.customers, b.customers) && sameChunks(a.invoices, b.invoices);
}

Result<void> CheckRuns::start(PluginApi& api, OverlapScope scope,
                              std::function<void(const CheckOutcome&)> done)
{
  scope_ = scope;
  if (done)
    waiting_.push_back(std::move(done));
  // While a run is under way, the callback waits in waiting_ and is answered by whichever result
  // is finally kept.
  if (running()) {
    again_ = true;
    return {};
  }
  return launch(api);
}

Result<void> CheckRuns::launch(PluginApi& api)
{
  again_ = false;
  // Only the worker lambda and its continuation hold strong references to the token, so running()
  // stays true until they are released.
  auto token = std::make_shared<int>(0);
  pending_ = token;
  // The snapshot costs a pointer per list; the worker owns it and hands it back with the findings.
  return api.inBackground([this, &api, token, state = api.stateSnapshot(), type = api.workspaceType(),
                           scope = scope_]() mutable -> std::function<void()> {
    auto outcome = runCheck(std::move(state), type, scope);
    return [this, &api, token, outcome = std::move(outcome)]() mutable { finished(api, std::move(outcome)); };
  });
}

void CheckRuns::finished(PluginApi& api, std::shared_ptr<CheckOutcome> outcome)
{
  pending_.reset();
  // The result is thrown away if a rerun was requested, the scope changed or the checked inputs
  // differ from the workspace as it is now.
  if (again_ || outcome->scope != scope_ || !sameCheckInputs(outcome->input, api.stateSnapshot())) {
    // The workspace moved on (or the scope changed) while the worker ran: check the newer state.
    if (!launch(api))
      waiting_.clear();
    return;
  }
  // The result it replaces may hold a hundred thousand findings: they are freed on the worker.
  if (auto replaced = std::exchange(latest_, std::move(outcome)); replaced && replaced.use_count() == 1)
    static_cast<void>(api.inBackground([replaced = std::move(replaced)]() mutable {
      replaced.reset();
      return std::function<void()>();
    }));
  settled_.clear();
  // waiting_ is emptied before the calls, so a callback that calls start is queued for the next
  // run.
  for (const auto& done : std::exchange(waiting_, {}))
    done(*latest_);
}

} // namespace tallyhour::consistency_check
