#pragma once

#include "core/plugins/plugin_api.hpp"
#include "plugins/consistency-check/workspace_check.hpp"

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// The data check as the panel runs it: on a worker over a snapshot of the workspace, its result kept
// only when the workspace has not moved on meanwhile (else it runs again on the newer state).
namespace tallyhour::consistency_check {

// The findings of one rule, one run of the ordered list.
struct FindingGroup {
  std::string_view rule;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct CheckOutcome {
  WorkspaceState input; // the snapshot the findings were found in
  WorkspaceType type = WorkspaceType::self_managed;
  OverlapScope scope = OverlapScope::all;
  std::vector<Finding> findings; // in their order
  std::vector<FindingGroup> groups;
  std::unordered_map<std::string_view, std::size_t> positions; // finding id → index

  const Finding* find(std::string_view id) const;
};

// The check with its groups and index, as the worker makes it.
std::shared_ptr<CheckOutcome> runCheck(WorkspaceState state, WorkspaceType type, OverlapScope scope);

// Whether everything the check reads is the same in both: the lists compare by their shared chunks,
// so this costs a pointer per chunk, not a record.
bool sameCheckInputs(const WorkspaceState& a, const WorkspaceState& b);

class CheckRuns {
public:
  // Checks the workspace as it is now on a worker, or, while a check runs, once more after it.
  // `done` runs on the UI thread with the result that was kept.
  [[nodiscard]] Result<void> start(PluginApi& api, OverlapScope scope,
                                   std::function<void(const CheckOutcome&)> done = {});
  bool running() const { return !pending_.expired(); }
  // The last result kept; null before the first.
  std::shared_ptr<const CheckOutcome> latest() const { return latest_; }
  // Findings just fixed: hidden until the next result, which no longer has them or has them anew.
  const std::vector<std::string>& settled() const { return settled_; }
  void settle(std::string id) { settled_.push_back(std::move(id)); }

private:
  [[nodiscard]] Result<void> launch(PluginApi& api);
  void finished(PluginApi& api, std::shared_ptr<CheckOutcome> outcome);

  OverlapScope scope_ = OverlapScope::all;
  bool again_ = false;
  // Held by the run under way; it goes when the run's result is handled or dropped (plugin off).
  std::weak_ptr<int> pending_;
  std::vector<std::function<void(const CheckOutcome&)>> waiting_;
  std::shared_ptr<const CheckOutcome> latest_;
  std::vector<std::string> settled_;
};

} // namespace tallyhour::consistency_check
