/*
 * Builds the provider functions of the git calendar mode, each a lambda stored under a name that
 * takes the host's JSON arguments and the plugin API. Most functions first take a ModeView, one
 * snapshot of the workspace with its settings, cached repositories and cached drafts, so a single
 * call works on one consistent state. visible() then filters the drafts by hidden repositories and
 * by the requested range. Items, filters, menus and toolbar entries come back as JSON arrays. The
 * handlers for filter changes, moves, menu picks and toolbar actions write through storeSettings,
 * moveDraft and the decide functions and answer null. Fetching items may also start an automatic
 * read of the range before the view is taken.
 */
#include "plugins/git-activity/git_mode.hpp"

#include "plugins/git-activity/git_reads.hpp"
#include "plugins/git-activity/git_review.hpp"

#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace tallyhour::git_activity {
namespace {

// A missing or non-numeric start or end, or arguments that are not an object, read as 0 instead of
// failing.
TimeSpan rangeOf(const Json& args)
{
  const auto time = [&](std::string_view field) -> Time {
    const auto found = args.is_object() ? args.find(field) : args.end();
    return found != args.end() && found->is_number() ? found->get<Time>() : 0;
  };
  return {time("start"), time("end")};
}

// Both pointers point into the vectors of the ModeView that produced them and are valid only while
// that view lives.
struct VisibleDraft {
  const GitDraft* draft;
  const GitRepository* repository;
};

// What the mode's functions look at, read once per call.
struct ModeView {
  // Members are initialised in the order they are declared below, which puts the snapshot before
  // the settings, repositories and drafts that are read from it.
  explicit ModeView(PluginApi& api)
      : state(api.stateSnapshot()), settings(readSettings(state)),
        repositories(*cachedRepositories(api, state)), drafts(cachedDrafts(api, state))
  {
  }

  // A linear search by id that returns null for an unknown id, which makes visible() drop that
  // repository's drafts.
  const GitRepository* repository(std::string_view id) const
  {
    const auto found = std::ranges::find(repositories, id, &GitRepository::id);
    return found == repositories.end() ? nullptr : &*found;
  }

  bool hidden(std::string_view repositoryId) const
  {
    return std::ranges::find(settings.hiddenRepositoryIds, repositoryId) !=
           settings.hiddenRepositoryIds.end();
  }

  // The drafts of visible repositories that overlap the range.
  std::vector<VisibleDraft> visible(TimeSpan range) const
  {
    std::vector<VisibleDraft> found;
    for (const auto& draft : *drafts) {
      const GitRepository* owner = repository(draft.repositoryId);
      // The overlap test is half-open: for the range [100, 200) a draft [150, 250) is kept, but a
      // draft [200, 260) that only touches the end is dropped.
      if (owner && !hidden(owner->id) && draft.start < range.end && range.start < draft.end)
        found.push_back({&draft, owner});
    }
    return found;
  }

  WorkspaceState state;
  GitSettings settings;
  std::vector<GitRepository> repositories;
  std::shared_ptr<const std::vector<GitDraft>> drafts;
};

// With withState each item carries a state mark. Busy times are computed only then, and only when
// some draft is shown, so the busy->overlaps call below is reached only after busy was set.
Json itemsOf(PluginApi& api, const ModeView& view, TimeSpan range, bool withState)
{
  const auto& i18n = api.i18n();
  const auto shown = view.visible(range);
  std::optional<BusyTimes> busy;
  if (withState && !shown.empty())
    busy.emplace(busyTimes(view.state, range, api.clock().now()));
  // Looked up once for all items of the range.
  const std::string subtitle = i18n.t("gitActivity.itemSubtitle");
  const std::string noProject = i18n.t("gitActivity.noProject");
  // The views point into view.state.projects and stay valid while the view lives; if a project id
  // appears twice, emplace keeps the first name.
  std::unordered_map<std::string_view, std::string_view> projectNames;
  for (const Project& project : view.state.projects)
    projectNames.emplace(project.id, project.name);
  Json items = Json::array();
  for (const auto& [draft, repository] : shown) {
    // A draft without a project, or whose project id is no longer in the workspace, gets the
    // noProject text as its title.
    const auto project = draft->projectId ? projectNames.find(*draft->projectId) : projectNames.end();
    Json item = {{"id", draft->id},
                 {"title", project == projectNames.end() ? noProject : std::string(project->second)},
                 {"subtitle", replacePlaceholders(subtitle, {{"repository", repository->name},
                                                             {"count", std::to_string(draft->shas.size())}})},
                 {"start", draft->start},
                 {"end", draft->end},
                 {"hue", repositoryHue(repository->id)},
                 {"icon", "git-commit"}};
    // Conflict wins over warning, so a conflicting draft that is also stale or overlaps an entry
    // is marked conflict only; a draft with neither mark gets no state field.
    if (withState) {
      if (draft->conflict)
        item["state"] = "conflict";
      else if (draft->stale || busy->overlaps(draft->start, draft->end))
        item["state"] = "warning";
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Builds the confirm block of a toolbar button, with the count filled into the message; three
// drafts give count 3.
Json confirmation(const I18n& i18n, std::string_view title, std::string_view message, std::size_t count)
{
  return {{"title", i18n.t(title)}, {"message", i18n.t(message, {{"count", std::to_string(count)}})}};
}

// The visible drafts in the range that approval would take: no conflict, no overlap with an entry.
std::vector<std::string> approvable(PluginApi& api, const ModeView& view, TimeSpan range)
{
  // Busy times are taken at the current clock, so the ids reflect the entries as they stand at
  // this call.
  const BusyTimes busy = busyTimes(view.state, range, api.clock().now());
  std::vector<std::string> ids;
  for (const auto& [draft, repository] : view.visible(range)) {
    if (!draft->conflict && !busy.overlaps(draft->start, draft->end))
      ids.push_back(draft->id);
  }
  return ids;
}

// Returns every visible draft in the range, conflicts and overlaps included, because reject-all
// excludes nothing.
std::vector<std::string> allVisible(const ModeView& view, TimeSpan range)
{
  std::vector<std::string> ids;
  for (const auto& shown : view.visible(range))
    ids.push_back(shown.draft->id);
  return ids;
}

std::string itemId(const Json& item)
{
  return stringOf(item, "id");
}

} // namespace

ProviderCode gitCalendarMode()
{
  ProviderCode mode;
  // The range is read automatically before the view is taken; readAutomatically returns at once
  // when a read is running or the same read ran recently.
  mode["items"] = [](const Json& args, PluginApi& api) -> Result<Json> {
    const TimeSpan range = rangeOf(args);
    readAutomatically(api, range);
    return itemsOf(api, ModeView(api), range, true);
  };
  // Background items are shown only when showInTracking is set, and they carry no state mark, so
  // no busy times are computed for them.
  mode["backgroundItems"] = [](const Json& args, PluginApi& api) -> Result<Json> {
    const ModeView view(api);
    if (!view.settings.showInTracking)
      return Json::array();
    return itemsOf(api, view, rangeOf(args), false);
  };
  mode["filters"] = [](const Json&, PluginApi& api) -> Result<Json> {
    const ModeView view(api);
    Json filters = Json::array();
    // There is one filter per cached repository, in list order and including disabled
    // repositories; visible is false for any id in the hidden list.
    for (const auto& repository : view.repositories)
      filters.push_back({{"id", repository.id},
                         {"label", repository.name},
                         {"hue", repositoryHue(repository.id)},
                         {"visible", !view.hidden(repository.id)}});
    return filters;
  };
  // The settings are read fresh rather than through a ModeView. The id is erased first and added
  // back only when visible is false, so the hidden list never holds it twice. visible defaults to
  // true, and an empty id is never added.
  mode["onFilterChange"] = [](const Json& args, PluginApi& api) -> Result<Json> {
    GitSettings settings = readSettings(api.stateSnapshot());
    const std::string id = stringOf(args, "id");
    auto& hidden = settings.hiddenRepositoryIds;
    std::erase(hidden, id);
    if (!flagOf(args, "visible", true) && !id.empty())
      hidden.push_back(id);
    TRY(storeSettings(api, settings));
    return Json(nullptr);
  };
  mode["onChange"] = [](const Json& args, PluginApi& api) -> Result<Json> {
    const TimeSpan range = rangeOf(args);
    // The item's id and the new range move the draft; a failure is shown as an error notice and
    // also returned.
    if (auto moved = moveDraft(api, itemId(objectOf(args, "item")), range.start, range.end); !moved) {
      api.showNotice(moved.error().message, "error", Json::object());
      return std::unexpected(moved.error());
    }
    return Json(nullptr);
  };
  // Here the argument is the item itself, and approve is disabled for an item whose state is
  // conflict.
  mode["contextMenu"] = [](const Json& item, PluginApi& api) -> Result<Json> {
    const auto& i18n = api.i18n();
    return Json::array({
        {{"id", "open"}, {"label", i18n.t("gitActivity.review")}, {"icon", "magnifying-glass"}},
        {{"id", "approve"},
         {"label", i18n.t("gitActivity.approve")},
         {"icon", "check"},
         {"disabled", stringOf(item, "state") == "conflict"}},
        {{"id", "reject"}, {"label", i18n.t("gitActivity.reject")}, {"icon", "x"}, {"danger", true}},
    });
  };
  mode["onContextMenuSelect"] = [](const Json& args, PluginApi& api) -> Result<Json> {
    const std::string action = stringOf(args, "action");
    // Any other action id answers null without a change.
    if (action == "approve" || action == "reject")
      TRY(decideWithNotice(api, itemId(objectOf(args, "item")), action == "approve"));
    return Json(nullptr);
  };
  // The counts come from the same functions the toolbar action uses, so the labels match what a
  // click would decide now. Read again is disabled when git log cannot be read or when no
  // repository is listed at all, enabled or not.
  mode["toolbarActions"] = [](const Json& args, PluginApi& api) -> Result<Json> {
    const auto& i18n = api.i18n();
    const TimeSpan range = rangeOf(args);
    const ModeView view(api);
    const auto approve = approvable(api, view, range).size();
    const auto reject = allVisible(view, range).size();
    return Json::array({
        {{"id", "read"},
         {"label", i18n.t("gitActivity.readAgain")},
         {"icon", "arrows-clockwise"},
         {"iconOnly", true},
         {"disabled", !api.canReadGitLog() || view.repositories.empty()}},
        {{"id", "approveAll"},
         {"label", i18n.t("gitActivity.approveAll", {{"count", std::to_string(approve)}})},
         {"icon", "checks"},
         {"disabled", approve == 0},
         {"confirm",
          confirmation(i18n, "gitActivity.approveAllTitle", "gitActivity.approveAllMessage", approve)}},
        {{"id", "rejectAll"},
         {"label", i18n.t("gitActivity.rejectAll")},
         {"icon", "x-circle"},
         {"disabled", reject == 0},
         {"confirm",
          confirmation(i18n, "gitActivity.rejectAllTitle", "gitActivity.rejectAllMessage", reject)}},
    });
  };
  mode["onToolbarAction"] = [](const Json& args, PluginApi& api) -> Result<Json> {
    const TimeSpan range = rangeOf(args);
    const std::string id = stringOf(args, "id");
    if (id == "read") {
      TRY(readNow(api, range));
    } else if (id == "approveAll" || id == "rejectAll") {
      // A fresh view is taken at click time, so the ids decided are those visible and approvable
      // now; these can differ from the counts the toolbar last showed.
      const ModeView view(api);
      decideManyWithNotice(api, id == "approveAll" ? approvable(api, view, range) : allVisible(view, range),
                           id == "approveAll");
    }
    return Json(nullptr);
  };
  // The checks run in a fixed order: first no git log access, then no enabled repository, and only
  // then the text for no proposals.
  mode["emptyText"] = [](const Json&, PluginApi& api) -> Result<Json> {
    const auto& i18n = api.i18n();
    if (!api.canReadGitLog())
      return Json(i18n.t("gitActivity.emptyDesktopOnly"));
    const auto repositories = readRepositories(api.stateSnapshot());
    if (std::ranges::none_of(repositories, &GitRepository::enabled))
      return Json(i18n.t("gitActivity.emptyNoRepository"));
    return Json(i18n.t("gitActivity.emptyNoProposals"));
  };
  return mode;
}

} // namespace tallyhour::git_activity
