/*
 * Builds the JSON view models for the draft editor and the settings section, and turns the forms
 * they send back into workspace changes. Each view takes a state snapshot, reads drafts,
 * repositories and settings through the workspace readers, and localises its text through
 * `api.i18n()`. `saveDraftForm` parses the date and clocks, stores the edit through `editDraft`
 * and may then approve through `decideWithNotice`. `saveSettingsForm` validates the form's
 * repositories, removes the stored ones the form dropped along with their drafts, writes the rest
 * and the settings, and answers a fresh `settingsView`. `settingsFormView` previews the form's
 * rules on four fixed commit times along an 08:00–16:00 axis.
 */
#include "plugins/git-activity/git_views.hpp"

#include "plugins/git-activity/git_review.hpp"

#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"
#include "core/plugins/json_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tallyhour::git_activity {
namespace {

// The example axis runs from 08:00 to 16:00 local time; commit marks, sessions and hour labels are
// all placed as percentages of it.
constexpr int exampleFirstHour = 8;
constexpr int exampleLastHour = 16;
// Four (hour, minute) commit times on today's local date, fed to `buildSessions` so the settings
// show what the chosen rules make of them.
constexpr std::array<std::pair<int, int>, 4> exampleCommits = {{{9, 40}, {10, 15}, {11, 45}, {14, 30}}};

std::string clockText(Time instant)
{
  const auto clock = localClockOf(instant);
  // Five characters plus the terminator; `%02d` pads, so 9:05 prints as "09:05".
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", clock.hour, clock.minute);
  return text;
}

// "HH:MM" as hours and minutes.
std::optional<std::pair<int, int>> parseClock(std::string_view text)
{
  // Only the exact five-character form is accepted: "9:40" and "09:40:00" are refused.
  if (text.size() != 5 || text[2] != ':')
    return std::nullopt;
  // A non-digit yields -1, so the loop below refuses text like "0a:15".
  const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1; };
  for (const std::size_t at : {0U, 1U, 3U, 4U}) {
    if (digit(at) < 0)
      return std::nullopt;
  }
  const int hour = digit(0) * 10 + digit(1);
  const int minute = digit(3) * 10 + digit(4);
  // "24:00" and "12:60" are refused; "14:30" gives {14, 30}.
  if (hour > 23 || minute > 59)
    return std::nullopt;
  return std::pair{hour, minute};
}

std::optional<std::string> optionalText(const Json& object, std::string_view field)
{
  // Blank or whitespace-only text becomes nullopt, so clearing the project or activity field in
  // the form unsets it.
  std::string text = trim(stringOf(object, field));
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

Json projectChoices(const WorkspaceState& state, const std::optional<std::string>& current)
{
  Json projects = Json::array();
  for (const Project& project : state.projects) {
    // Archived projects are left out, except the current one, so a draft that points at an
    // archived project still shows it as chosen. With no current project, only active ones are
    // listed.
    if (!project.archived || project.id == current)
      projects.push_back({{"id", project.id}, {"name", project.name}});
  }
  return projects;
}

// The activities of each listed project that may still be chosen.
Json activitiesByProject(PluginApi& api, const Json& projects)
{
  Json activities = Json::object();
  for (const Json& project : projects) {
    const std::string id = project["id"];
    Json list = Json::array();
    // A project whose activities can't be fetched still gets an empty list, so every listed
    // project id is a key of the result.
    if (auto found = api.getProjectActivities(id, false)) {
      for (const Json& activity : *found)
        list.push_back({{"id", activity["id"]}, {"name", activity["name"]}});
    }
    activities[id] = std::move(list);
  }
  return activities;
}

std::string repositoryLine(const WorkspaceState& state, const GitRepository& repository, const I18n& i18n)
{
  // Falls back to the "no project chosen" text when the repository has no project or its id is not
  // among the workspace's projects; a disabled repository gets the paused text and " · " in front.
  std::string project = i18n.t("gitActivity.settings.noProjectChosen");
  if (repository.projectId) {
    const auto found = std::ranges::find(state.projects, *repository.projectId, &Project::id);
    if (found != state.projects.end())
      project = found->name;
  }
  return repository.enabled ? project : i18n.t("gitActivity.settings.paused") + " · " + project;
}

// The form's repositories as records; one without an id gets a new one.
std::vector<GitRepository> formRepositories(const Json& form, std::mt19937_64& random)
{
  std::vector<GitRepository> repositories;
  for (const Json& record : listOf(form, "repositories")) {
    if (!record.is_object())
      continue;
    Json withId = record;
    // Any id not starting with "repo-", including an empty one, is replaced by a fresh record id,
    // so new rows get ids before they are validated.
    if (!trim(stringOf(record, "id")).starts_with("repo-"))
      withId["id"] = newRecordId("repo", random);
    // Rules with a blank id likewise get a fresh "rule" id before the record is normalised.
    if (withId.contains("rules") && withId["rules"].is_array()) {
      for (Json& rule : withId["rules"]) {
        if (rule.is_object() && trim(stringOf(rule, "id")).empty())
          rule["id"] = newRecordId("rule", random);
      }
    }
    if (auto repository = normaliseRepository(withId)) {
      repositories.push_back(std::move(*repository));
    } else {
      // Kept without a path, so saving can name it.
      GitRepository empty;
      empty.id = withId["id"];
      repositories.push_back(std::move(empty));
    }
  }
  return repositories;
}

GitSettings formSettings(const Json& form, const GitSettings& stored)
{
  // Starts from the stored settings so fields the form doesn't carry, such as the hidden
  // repository ids, survive. Author emails are replaced only when the form has that key;
  // `showInTracking` is read with true as its fallback.
  GitSettings settings = stored;
  settings.rules = normaliseRules(objectOf(form, "rules"));
  if (const auto found = form.find("authorEmails"); found != form.end())
    settings.authorEmails = normaliseEmails(*found);
  settings.showInTracking = flagOf(form, "showInTracking", true);
  return settings;
}

Json formOf(const std::vector<GitRepository>& repositories, const GitSettings& settings)
{
  Json list = Json::array();
  for (const auto& repository : repositories)
    list.push_back(toJson(repository));
  Json form = toJson(settings);
  // The hidden repository ids are kept out of the form, and the email list is shown as one text
  // joined by `joinEmails`.
  form.erase("hiddenRepositoryIds");
  form["authorEmails"] = joinEmails(settings.authorEmails);
  form["repositories"] = std::move(list);
  return form;
}

} // namespace

std::string joinEmails(const std::vector<std::string>& emails)
{
  std::string text;
  for (const auto& email : emails)
    text += (text.empty() ? "" : ", ") + email;
  return text;
}

Json draftEditorView(PluginApi& api, std::string_view draftId)
{
  const WorkspaceState state = api.stateSnapshot();
  const auto drafts = readDrafts(state);
  const auto found = std::ranges::find(drafts, draftId, &GitDraft::id);
  // A draft that is no longer stored gives null, which the editor treats as gone.
  if (found == drafts.end())
    return nullptr;
  const GitDraft& draft = *found;
  const auto& i18n = api.i18n();
  const auto repositories = readRepositories(state);
  const auto repository = std::ranges::find(repositories, draft.repositoryId, &GitRepository::id);

  Json notices = Json::array();
  // Notices come in a fixed order: the conflict as danger, then an overlap with an entry or the
  // running timer, then staleness, both as warnings.
  if (draft.conflict)
    notices.push_back({{"tone", "danger"}, {"text", i18n.t("gitActivity.errors.draftConflict")}});
  if (overlapsEntry(state, draft.start, draft.end, api.clock().now()))
    notices.push_back({{"tone", "warning"}, {"text", i18n.t("gitActivity.editor.overlapsEntry")}});
  if (draft.stale)
    notices.push_back({{"tone", "warning"}, {"text", i18n.t("gitActivity.editor.stale")}});

  Json commits = Json::array();
  // Each commit shows the first eight characters of its sha and its local date and clock.
  for (const auto& commit : draft.commits)
    commits.push_back({{"sha", commit.sha.substr(0, 8)},
                       {"time", dateText(localDateOf(commit.time)) + " " + clockText(commit.time)},
                       {"subject", commit.subject}});
  // The same choices feed both the project list and the activities map, so every selectable
  // project has its activities listed.
  const Json projects = projectChoices(state, draft.projectId);
  return {{"id", draft.id},
          {"repository", repository == repositories.end() ? draft.repositoryId : repository->name},
          {"notices", std::move(notices)},
          {"conflict", draft.conflict},
          {"form",
           {{"projectId", draft.projectId ? Json(*draft.projectId) : Json("")},
            {"activityId", draft.activityId ? Json(*draft.activityId) : Json("")},
            {"date", dateText(localDateOf(draft.start))},
            {"start", clockText(draft.start)},
            {"end", clockText(draft.end)},
            {"note", draft.note}}},
          {"projects", projects},
          {"activities", activitiesByProject(api, projects)},
          {"noteLimit", maxEditedNoteLength},
          {"commitsTitle",
           i18n.t("gitActivity.editor.commits", {{"count", std::to_string(draft.commits.size())}})},
          {"commits", std::move(commits)}};
}

[[nodiscard]] Result<void> saveDraftForm(PluginApi& api, std::string_view draftId, const Json& form,
                                         bool approve)
{
  // Any date or clock that doesn't parse refuses with `invalidRange` before the draft is touched.
  const auto date = parseLocalDate(stringOf(form, "date"));
  const auto start = parseClock(stringOf(form, "start"));
  const auto end = parseClock(stringOf(form, "end"));
  if (!date || !start || !end)
    return refuse(api.i18n(), "invalidRange");
  const Time from = localInstant(*date, start->first, start->second);
  Time to = localInstant(*date, end->first, end->second);
  // An end not after the start moves to the next day: 22:30 to 01:15 ends at 01:15 on the
  // following date, and equal clocks give a span that ends one day later.
  if (to <= from)
    to = localInstant(addDays(*date, 1), end->first, end->second);
  // Project and activity are trimmed and blank ones dropped, while the note is passed exactly as
  // typed.
  TRY(editDraft(
      api, draftId,
      {from, to, optionalText(form, "projectId"), optionalText(form, "activityId"), stringOf(form, "note")}));
  if (approve)
    return decideWithNotice(api, draftId, true);
  // Only a plain save shows this notice; the approving path shows its own through
  // `decideWithNotice`.
  api.showNotice(api.i18n().t("gitActivity.saved"), "success", Json::object());
  return {};
}

Json settingsView(PluginApi& api)
{
  const WorkspaceState state = api.stateSnapshot();
  const auto& i18n = api.i18n();
  const GitSettings settings = readSettings(state);
  const Json projects = projectChoices(state, std::nullopt);
  Json rules = Json::array();
  for (const auto& limits : ruleLimits()) {
    Json options = Json::array();
    // Each rule's options come from `ruleChoices` given its current value; 0 for the minimum reads
    // as "none", 1 for rounding as "no rounding", every other value as a count of minutes.
    for (const int value : ruleChoices(limits, ruleValue(settings.rules, limits.name))) {
      std::string label = i18n.t("gitActivity.settings.minutes", {{"count", std::to_string(value)}});
      if (limits.name == "minimumMinutes" && value == 0)
        label = i18n.t("gitActivity.settings.none");
      if (limits.name == "roundingMinutes" && value == 1)
        label = i18n.t("gitActivity.settings.noRounding");
      options.push_back({{"value", value}, {"label", std::move(label)}});
    }
    rules.push_back({{"name", limits.name},
                     {"label", i18n.t("gitActivity.settings.rule." + std::string(limits.name))},
                     {"options", std::move(options)}});
  }
  // `desktop` tells the view whether the git log can be read here; the form is built from the
  // stored repositories and settings.
  return {{"desktop", api.canReadGitLog()},
          {"form", formOf(readRepositories(state), settings)},
          {"projects", projects},
          {"activities", activitiesByProject(api, projects)},
          {"rules", std::move(rules)}};
}

Json settingsFormView(PluginApi& api, const Json& form)
{
  const WorkspaceState state = api.stateSnapshot();
  const auto& i18n = api.i18n();
  Json lines = Json::array();
  for (const Json& record : listOf(form, "repositories")) {
    Json withId = record;
    // Rows without a "repo-" id get the placeholder "repo-new" only for normalising; the line sent
    // back keeps the record's own id so the view can match it.
    if (!stringOf(record, "id").starts_with("repo-"))
      withId["id"] = "repo-new";
    const auto repository = normaliseRepository(withId);
    // A record that doesn't normalise still gets a line, with an empty name and text.
    lines.push_back(repository ? Json{{"id", stringOf(record, "id")},
                                      {"name", repository->name},
                                      {"line", repositoryLine(state, *repository, i18n)}}
                               : Json{{"id", stringOf(record, "id")}, {"name", ""}, {"line", ""}});
  }
  // The example day: the sessions the form's rules give for four commits.
  const SessionRules rules = normaliseRules(objectOf(form, "rules"));
  const LocalDate day = localDateOf(api.clock().now());
  std::vector<GitCommit> commits;
  // The example commits get the ids "example-0" to "example-3" and an empty subject.
  for (const auto& [hour, minute] : exampleCommits)
    commits.push_back({"example-" + std::to_string(commits.size()), localInstant(day, hour, minute), ""});
  const Time axisStart = localInstant(day, exampleFirstHour, 0);
  const Time axisEnd = localInstant(day, exampleLastHour, 0);
  // Times are clamped to the axis and rounded to one decimal: 09:40 is 100 of the 480 minutes,
  // 20.833 %, shown as 20.8.
  const auto percent = [&](Time at) {
    const double share = static_cast<double>(std::clamp(at, axisStart, axisEnd) - axisStart) /
                         static_cast<double>(axisEnd - axisStart);
    return std::round(share * 1000) / 10;
  };
  Json marks = Json::array();
  for (const auto& commit : commits)
    marks.push_back({{"time", clockText(commit.time)}, {"at", percent(commit.time)}});
  Json sessions = Json::array();
  for (const auto& session : buildSessions(commits, rules))
    sessions.push_back({{"label", clockText(session.start) + "–" + clockText(session.end)},
                        {"from", percent(session.start)},
                        {"to", percent(session.end)}});
  Json hours = Json::array();
  // Labels every two hours: 08:00, 10:00, 12:00, 14:00 and 16:00 at 0, 25, 50, 75 and 100.
  for (int hour = exampleFirstHour; hour <= exampleLastHour; hour += 2)
    hours.push_back({{"label", (hour < 10 ? "0" : "") + std::to_string(hour) + ":00"},
                     {"at", percent(localInstant(day, hour, 0))}});
  return {{"lines", std::move(lines)},
          {"example",
           {{"commits", std::move(marks)}, {"sessions", std::move(sessions)}, {"hours", std::move(hours)}}}};
}

Json addRepositories(PluginApi& api, const Json& form, const Json& paths, std::mt19937_64& random)
{
  // A form that isn't an object is treated as an empty one.
  Json result = form.is_object() ? form : Json::object();
  Json list = listOf(result, "repositories");
  // Trimmed paths already in the form; added paths join the set too, so a path found twice in one
  // search is added once.
  std::set<std::string, std::less<>> listed;
  for (const Json& record : list)
    listed.insert(trim(stringOf(record, "path")));
  Json selected = nullptr;
  int found = 0;
  int added = 0;
  // A non-array `paths` counts as empty; non-string or blank entries are skipped and not counted
  // as found.
  for (const Json& path : paths.is_array() ? paths : Json::array()) {
    const std::string text = path.is_string() ? trim(path.get<std::string>()) : std::string();
    if (text.empty())
      continue;
    ++found;
    // An already listed path is selected only while nothing is selected yet, and it is not counted
    // as added.
    if (listed.contains(text)) {
      if (selected.is_null())
        selected = [&] {
          for (const Json& record : list) {
            if (trim(stringOf(record, "path")) == text)
              return record["id"];
          }
          return Json(nullptr);
        }();
      continue;
    }
    GitRepository repository;
    repository.id = newRecordId("repo", random);
    repository.path = text;
    // The name is the trimmed last segment of the path.
    repository.name = trim(lastPathSegment(text));
    list.push_back(toJson(repository));
    listed.insert(text);
    ++added;
    // The first newly added repository always becomes the selection, replacing an already listed
    // match; later additions leave it as it is.
    if (selected.is_null() || added == 1)
      selected = repository.id;
  }
  result["repositories"] = std::move(list);
  return {{"form", std::move(result)},
          {"selected", selected},
          {"message", api.i18n().t("gitActivity.settings.searchResult",
                                   {{"found", std::to_string(found)}, {"added", std::to_string(added)}})}};
}

[[nodiscard]] Result<Json> saveSettingsForm(PluginApi& api, const Json& form, std::mt19937_64& random)
{
  const WorkspaceState state = api.stateSnapshot();
  // New rows get their ids here, before any checks, and nothing is written until every path is
  // non-empty and distinct.
  const auto repositories = formRepositories(form, random);
  std::set<std::string, std::less<>> paths;
  for (const auto& repository : repositories) {
    if (repository.path.empty())
      return refuse(api.i18n(), "invalidRequest");
    if (!paths.insert(repository.path).second)
      return refuse(api.i18n(), "duplicateRepository");
  }
  const auto stored = readRepositories(state);
  std::vector<std::string> removed;
  // A stored repository whose id the form no longer has counts as removed.
  for (const auto& repository : stored) {
    if (std::ranges::find(repositories, repository.id, &GitRepository::id) == repositories.end())
      removed.push_back(repository.id);
  }
  for (const auto& id : removed)
    TRY(api.removePluginRecord(repositoriesCollection, id));
  if (!removed.empty()) {
    // Drafts are read from a new snapshot taken after the removals; those of removed repositories
    // are dropped and the rest written back through `storeDrafts`, which sorts them and marks
    // their conflicts again.
    auto drafts = readDrafts(api.stateSnapshot());
    std::erase_if(drafts, [&](const GitDraft& draft) {
      return std::ranges::find(removed, draft.repositoryId) != removed.end();
    });
    TRY(storeDrafts(api, std::move(drafts)));
  }
  // Every repository of the form is written, unchanged ones included.
  for (const auto& repository : repositories)
    TRY(api.putPluginRecord(repositoriesCollection, toJson(repository)));
  // Settings start from the snapshot taken before the writes; hidden ids of removed repositories
  // are dropped so none point at a missing record.
  GitSettings settings = formSettings(form, readSettings(state));
  std::erase_if(settings.hiddenRepositoryIds,
                [&](const std::string& id) { return std::ranges::find(removed, id) != removed.end(); });
  TRY(storeSettings(api, settings));
  api.showNotice(api.i18n().t("gitActivity.settingsSaved"), "success", Json::object());
  return settingsView(api);
}

} // namespace tallyhour::git_activity
