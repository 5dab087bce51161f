/*
 * Finds time entries that overlap in time. Entries are put into groups by the key the scope picks,
 * and each group is sorted by start and swept once. The sweep grows a cluster while the next entry
 * starts before the cluster's furthest end so far, and each cluster of two or more entries becomes
 * one warning finding. Span and the group keys view the entries and their strings, so the entry
 * list must outlive the call.
 */
#include "plugins/consistency-check/overlaps.hpp"

#include "core/base/join.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <span>

namespace tallyhour::consistency_check {
namespace {

struct Span {
  // Points into the caller's entry list.
  const TimeEntry* entry;
  Time start;
  // Start plus duration, worked out once when the span is built.
  Time end;
};

// The key of the group an entry belongs to under the scope; nullopt when it takes no part.
std::optional<std::string_view> overlapGroupOf(const TimeEntry& entry, OverlapScope scope)
{
  switch (scope) {
  case OverlapScope::project:
    // Under the project scope an entry without a project takes no part.
    return entry.projectId.empty() ? std::nullopt : std::optional<std::string_view>(entry.projectId);
  case OverlapScope::activity:
    return entry.activityId && !entry.activityId->empty() ? std::optional<std::string_view>(*entry.activityId)
                                                          : std::nullopt;
  case OverlapScope::all:
    break;
  }
  // Under the scope "all" every entry shares one group with an empty key.
  return std::string_view();
}

Finding clusterFinding(std::span<const Span> cluster, Time end, OverlapScope scope,
                       const ProjectNames& projects)
{
  std::vector<std::string> ids;
  std::vector<std::string> names;
  for (const auto& span : cluster) {
    ids.push_back(span.entry->id);
    const auto project = projects.find(span.entry->projectId);
    // Names are kept once each, in cluster order; an entry whose project is unknown adds no name.
    if (project != projects.end() && std::ranges::find(names, project->second) == names.end())
      names.emplace_back(project->second);
  }
  // Sorting makes the same set of entries give the same id whatever their starts; entries "b" and
  // "a" give "entry.overlap:a+b".
  std::ranges::sort(ids);
  const std::string entityId = joinNonEmpty(ids, "+");
  Finding finding;
  finding.id = "entry.overlap:" + entityId;
  finding.rule = "entry.overlap";
  finding.category = Category::entries;
  finding.severity = Severity::warning;
  finding.entityType = EntityType::overlap;
  finding.entityId = entityId;
  finding.label = joinNonEmpty(names, " / ");
  // The cluster is a slice of start-sorted spans, so its front is its earliest start.
  finding.start = cluster.front().start;
  finding.context = Json{{"count", cluster.size()},
                         {"entryIds", ids},
                         {"start", cluster.front().start},
                         {"end", end},
                         {"scope", name(scope)}};
  return finding;
}

} // namespace

std::vector<Finding> overlapFindings(const EntryList& entries, OverlapScope scope,
                                     const ProjectNames& projects)
{
  std::map<std::string_view, std::vector<Span>> groups;
  for (const auto& entry : entries) {
    // Entries with zero or negative duration are left to the entry.zero-duration rule.
    if (entry.id.empty() || entry.durationMs <= 0)
      continue;
    if (const auto group = overlapGroupOf(entry, scope))
      groups[*group].push_back({&entry, entry.startTime, entry.startTime + entry.durationMs});
  }
  std::vector<Finding> findings;
  for (auto& [key, spans] : groups) {
    std::ranges::sort(spans, [](const Span& a, const Span& b) {
      // Equal starts are ordered by their end.
      return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    std::size_t first = 0;
    while (first < spans.size()) {
      // Entries 9:00–10:00, 9:30–11:00 and 11:00–12:00 give end 10:00, then 11:00; the third
      // starts at 11:00, which is not before 11:00, so it opens a cluster of its own.
      Time end = spans[first].end;
      std::size_t next = first + 1;
      // An entry that starts exactly where the cluster ends does not overlap it.
      for (; next < spans.size() && spans[next].start < end; ++next)
        end = std::max(end, spans[next].end);
      // A lone entry overlaps nothing and gives no finding.
      if (next - first >= 2)
        findings.push_back(
            clusterFinding(std::span<const Span>(spans).subspan(first, next - first), end, scope, projects));
      first = next;
    }
  }
  // Every overlap finding is an entries warning, so this orders them by start and then by id.
  std::ranges::sort(findings, findingBefore);
  return findings;
}

} // namespace tallyhour::consistency_check
