/*
 * Drives the import panel from the file choice through the preview to the result. startRead reads
 * and previews on a worker and hands the preview back through a callback that applies it only
 * while the session's pending token is still its own. chooseTarget and setSelected edit the shown
 * preview. importSelected checks each ticked event again against the current entries, adds them in
 * one call and moves to the result step. importView renders the whole session as the panel's Json,
 * one page of rows at a time.
 */
#include "plugins/calendar-import/import_session.hpp"

#include "core/i18n/format.hpp"

#include <algorithm>
#include <utility>

namespace tallyhour::calendar_import {
namespace {

std::string count(std::size_t value)
{
  return std::to_string(value);
}

// A pointer into state.projects, or null when no unarchived project has this id; used both to
// check a choice and to decide whether to keep it.
const Project* activeProject(const WorkspaceState& state, std::string_view id)
{
  for (const Project& project : state.projects) {
    if (project.id == id && !project.archived)
      return &project;
  }
  return nullptr;
}

std::string fileProblemText(FileProblem problem, const I18n& i18n)
{
  switch (problem) {
  case FileProblem::tooLarge:
    // The limit in whole mebibytes: 52,428,800 / 1,048,576 gives 50.
    return i18n.t("calendarImport.tooLarge", {{"max", count(maxCsvBytes / 1'048'576)}});
  case FileProblem::unreadable:
    return i18n.t("calendarImport.unreadable");
  case FileProblem::noData:
    return i18n.t("calendarImport.noData");
  case FileProblem::header:
    return i18n.t("calendarImport.headerMismatch");
  }
  // Reached only for a value outside the enumeration.
  return {};
}

std::string lineErrorText(const LineError& error, const I18n& i18n)
{
  const std::string line = count(error.line);
  switch (error.problem) {
  case LineProblem::columnCount:
    return i18n.t("calendarImport.columnCount", {{"line", line}});
  case LineProblem::date:
    return i18n.t("calendarImport.invalidDate", {{"line", line}, {"value", error.value}});
  case LineProblem::time:
    return i18n.t("calendarImport.invalidTime", {{"line", line}, {"value", error.value}});
  case LineProblem::endNotAfterStart:
    return i18n.t("calendarImport.endNotAfterStart", {{"line", line}});
  }
  return {};
}

Json nullableText(const std::optional<std::string>& text)
{
  return text ? Json(*text) : Json(nullptr);
}

// The tag of an item: the first of duplicate, cancelled and all-day that applies.
Json tagOf(const CalendarEvent& event, const PreviewItem& item, const I18n& i18n)
{
  // The order decides the tag: a cancelled event that is also a duplicate is tagged as duplicate.
  if (item.duplicate)
    return Json{{"kind", "duplicate"}, {"label", i18n.t("calendarImport.tagDuplicate")}};
  if (event.cancelled)
    return Json{{"kind", "canceled"}, {"label", i18n.t("calendarImport.tagCanceled")}};
  if (event.allDay)
    return Json{{"kind", "allDay"}, {"label", i18n.t("calendarImport.tagAllDay")}};
  return nullptr;
}

Json rowOf(const CalendarEvent& event, const PreviewItem& item, const I18n& i18n)
{
  const Language language = i18n.language();
  // The end is derived, not read: a start of 9:30 with 5,400,000 ms shows as 9:30 – 11:00.
  const Time end = event.start + event.durationMs;
  // Duplicates are shown as not selectable, matching setSelected, which never ticks them.
  return Json{{"record", static_cast<std::int64_t>(event.record)},
              {"date", formatDateMedium(language, event.start)},
              {"time", formatTimeShort(language, event.start) + " – " + formatTimeShort(language, end)},
              {"duration", formatHours(language, event.durationMs)},
              {"note", event.note()},
              {"tag", tagOf(event, item, i18n)},
              {"selected", item.selected},
              {"selectable", !item.duplicate}};
}

Json projectChoices(const WorkspaceState& state)
{
  Json projects = Json::array();
  for (const Project& project : state.projects) {
    if (!project.archived)
      projects.push_back(Json{{"id", project.id},
                              {"name", project.name},
                              {"color", project.color ? Json(*project.color) : Json(nullptr)}});
  }
  return projects;
}

Json activityChoices(const WorkspaceStore& store, const std::string& projectId)
{
  Json activities = Json::array();
  // With no project chosen, the list is empty without asking the store.
  if (projectId.empty())
    return activities;
  for (const Activity& activity : store.getProjectActivities(projectId, false))
    activities.push_back(Json{{"id", activity.id}, {"name", activity.name}});
  return activities;
}

Json previewView(const ImportSession& session, const WorkspaceStore& store, const I18n& i18n,
                 std::size_t page)
{
  const ImportPreview& preview = session.preview;
  const CalendarCsv& csv = preview.csv;
  const Language language = i18n.language();
  Json errors = Json::array();
  for (const LineError& error : csv.errors)
    errors.push_back(lineErrorText(error, i18n));
  const std::size_t total = csv.events.size();
  const std::size_t selected = preview.selectedCount();
  std::optional<std::string> summary;
  // No summary for a file that could not be read; its problem is shown instead.
  if (!csv.problem) {
    summary = i18n.t("calendarImport.summary", {{"total", count(total)},
                                                {"selected", count(selected)},
                                                {"duplicates", count(preview.duplicateCount())}});
    // The period is appended only when there are events, since periodStart and periodEnd stay 0
    // otherwise.
    if (total > 0)
      *summary += " · " + formatDateMedium(language, preview.periodStart) + " " +
                  formatTimeShort(language, preview.periodStart) + " – " +
                  formatDateMedium(language, preview.periodEnd) + " " +
                  formatTimeShort(language, preview.periodEnd);
  }
  // Ceiling division with at least one page: 250 events give (250 + 99) / 100 = 3 pages, and no
  // events give 1.
  const std::size_t pages = std::max<std::size_t>(1, (total + previewPageSize - 1) / previewPageSize);
  // A page past the end shows the last one: page 7 of 3 shows page 2, which holds rows 200 to 249.
  const std::size_t shown = std::min(page, pages - 1);
  Json rows = Json::array();
  for (std::size_t i = shown * previewPageSize; i < std::min(total, (shown + 1) * previewPageSize); ++i)
    rows.push_back(rowOf(csv.events[i], preview.items[i], i18n));
  // The project is checked again here because it may have been archived since it was chosen.
  const bool projectChosen = activeProject(store.state(), session.projectId) != nullptr;
  // emptyText appears only for a read file with neither events nor record errors. allSelected
  // means every non-duplicate event is ticked, for example 7 ticked of 10 events with 3
  // duplicates.
  return Json{
      {"fileError", csv.problem ? Json(fileProblemText(*csv.problem, i18n)) : Json(nullptr)},
      {"encodingNote", csv.encoding == TextEncoding::windows1252
                           ? Json(i18n.t("calendarImport.readAsWindows1252"))
                           : Json(nullptr)},
      {"weekWarning", preview.weekMismatch ? Json(i18n.t("calendarImport.weekMismatch",
                                                         {{"expected", count(preview.weekMismatch->expected)},
                                                          {"actual", count(preview.weekMismatch->actual)}}))
                                           : Json(nullptr)},
      {"errors", std::move(errors)},
      {"summary", nullableText(summary)},
      {"emptyText", !csv.problem && total == 0 && csv.errors.empty() ? Json(i18n.t("calendarImport.empty"))
                                                                     : Json(nullptr)},
      {"rows", std::move(rows)},
      {"page", static_cast<std::int64_t>(shown)},
      {"pageCount", static_cast<std::int64_t>(pages)},
      {"allSelected", selected > 0 && selected == total - preview.duplicateCount()},
      {"importLabel", i18n.t("calendarImport.importButton", {{"count", count(selected)}})},
      {"canImport", projectChosen && selected > 0},
  };
}

} // namespace

[[nodiscard]] Result<void> startRead(PluginApi& api, ImportSession& session, std::string path,
                                     std::string fileName)
{
  // A new token for each read. The callback compares by pointer, so a later startRead or a reset,
  // which replace or clear pending, cause this read's result to be dropped.
  auto token = std::make_shared<int>(0);
  session.pending = token;
  // The lambdas hold session and api by reference, so both must still exist when the worker and
  // its callback run; the entries are copied from the snapshot at the time of the call.
  return api.inBackground([&session, token, path = std::move(path), fileName = std::move(fileName), &api,
                           entries = api.stateSnapshot().entries]() mutable -> std::function<void()> {
    auto preview = std::make_shared<ImportPreview>(readPreview(path, std::move(fileName), entries));
    // The snapshot's entries go with the worker; the preview is taken on the UI thread.
    entries = EntryList();
    return [&session, &api, token, preview]() mutable {
      if (session.pending != token)
        return;
      // A fresh snapshot is used, so the project preset reflects the state as it is when the
      // preview arrives.
      showPreview(session, std::move(*preview), api.stateSnapshot());
    };
  });
}

void showPreview(ImportSession& session, ImportPreview preview, const WorkspaceState& state)
{
  // Ends reading() by releasing this read's token.
  session.pending.reset();
  session.preview = std::move(preview);
  session.step = ImportSession::Step::preview;
  session.outcome = {};
  // A chosen project that is still active is kept along with its activity. Otherwise the activity
  // is cleared, and the application's selected project is preset when it is active, or none is
  // set.
  if (session.projectId.empty() || !activeProject(state, session.projectId)) {
    session.activityId.clear();
    session.projectId = state.selectedProjectId && activeProject(state, *state.selectedProjectId)
                            ? *state.selectedProjectId
                            : std::string();
  }
}

void resetSession(ImportSession& session)
{
  // Project and activity are left as they are, so the next file keeps the same target.
  session.pending.reset();
  session.step = ImportSession::Step::upload;
  session.preview = {};
  session.outcome = {};
}

[[nodiscard]] Result<void> chooseTarget(ImportSession& session, const WorkspaceStore& store,
                                        const std::string& projectId, const std::string& activityId)
{
  // An empty project id is accepted and clears the target.
  if (!projectId.empty() && !activeProject(store.state(), projectId))
    return fail("projectNotFound", store.i18n().t("errors.projectNotFound"));
  // A new project takes effect on its own: the activity is cleared and the activityId of the same
  // call is ignored, so a second call with the same project sets the activity.
  if (projectId != session.projectId) {
    session.projectId = projectId;
    session.activityId.clear();
    return {};
  }
  if (!activityId.empty()) {
    const auto activities = store.getProjectActivities(projectId, false);
    // Without a project only "" is accepted as the activity; otherwise the id must be one of the
    // project's activities.
    if (projectId.empty() ||
        std::ranges::none_of(activities, [&](const Activity& a) { return a.id == activityId; }))
      return fail("activityNotFound", store.i18n().t("errors.activityNotFound"));
  }
  session.activityId = activityId;
  return {};
}

[[nodiscard]] Result<void> setSelected(ImportSession& session, std::optional<std::size_t> record,
                                       bool selected)
{
  auto& items = session.preview.items;
  const auto& events = session.preview.csv.events;
  if (!record) {
    // Ticking all leaves duplicates unticked; unticking all clears every item.
    for (auto& item : items)
      item.selected = selected && !item.duplicate;
    return {};
  }
  // Binary search by record number, which relies on events being in ascending record order.
  // Because items runs parallel to events, the same offset finds the tick.
  const auto found = std::ranges::lower_bound(events, *record, {}, &CalendarEvent::record);
  if (found == events.end() || found->record != *record)
    return fail("eventNotFound", "No event of the preview has this record number");
  PreviewItem& item = items[static_cast<std::size_t>(found - events.begin())];
  item.selected = selected && !item.duplicate;
  return {};
}

[[nodiscard]] Result<ImportOutcome> importSelected(ImportSession& session, PluginApi& api,
                                                   const WorkspaceStore& store)
{
  // After an import the step is done, so the same preview cannot be imported again until a new
  // file is shown.
  if (session.step != ImportSession::Step::preview)
    return fail("nothingToImport", "No preview is shown");
  // The target is checked at import time, not only when it is chosen.
  if (!activeProject(store.state(), session.projectId))
    return fail("projectNotFound", store.i18n().t("errors.projectNotFound"));
  const auto& events = session.preview.csv.events;
  const auto& items = session.preview.items;
  std::vector<NewEntry> entries;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!items[i].selected || items[i].duplicate)
      continue;
    std::string note = events[i].note();
    // The entries may have changed since the file was read.
    if (hasEntryLike(store.entryIndex(), store.state().entries, events[i].start, events[i].durationMs, note))
      continue;
    entries.push_back(NewEntry{.projectId = session.projectId,
                               .activityId = session.activityId,
                               .startTime = events[i].start,
                               .durationMs = events[i].durationMs,
                               .note = std::move(note),
                               .billable = std::nullopt});
  }
  // On an error, TRY returns it before any session field changes, so the preview stays shown and
  // can be imported again.
  const EntriesAdded added = TRY(api.addEntries(entries));
  ImportOutcome outcome;
  outcome.imported = added.added.size();
  // Every event not added counts as skipped, whatever the reason: 10 events with 4 added give 6.
  outcome.skipped = events.size() - outcome.imported;
  outcome.failed = added.refused;
  // The reason is the first refusal's own message when it has one, else a general text.
  if (added.refused > 0)
    outcome.reason = added.firstRefusal && !added.firstRefusal->message.empty()
                         ? added.firstRefusal->message
                         : api.i18n().t("calendarImport.importFailed");
  if (outcome.imported > 0)
    api.showNotice(api.i18n().t("calendarImport.imported", {{"count", count(outcome.imported)}}), "success",
                   Json::object());
  session.outcome = outcome;
  session.step = ImportSession::Step::done;
  return outcome;
}

Json importView(const ImportSession& session, const WorkspaceStore& store, const I18n& i18n, std::size_t page)
{
  // Indexed by the Step value, so the order must follow the declaration: upload, preview, done.
  static constexpr std::array<std::string_view, 3> steps = {"upload", "preview", "done"};
  Json view{{"step", steps[static_cast<std::size_t>(session.step)]},
            {"reading", session.reading()},
            {"backupWarning", i18n.t("calendarImport.backupWarning")},
            {"fileName", session.preview.fileName},
            {"projects", projectChoices(store.state())},
            {"projectId", session.projectId.empty() ? Json(nullptr) : Json(session.projectId)},
            {"activities", activityChoices(store, session.projectId)},
            {"activityId", session.activityId.empty() ? Json(nullptr) : Json(session.activityId)},
            {"preview", nullptr},
            {"result", nullptr}};
  // Preview and result are filled only in their own step and stay null otherwise.
  if (session.step == ImportSession::Step::preview)
    view["preview"] = previewView(session, store, i18n, page);
  if (session.step == ImportSession::Step::done) {
    const ImportOutcome& outcome = session.outcome;
    view["result"] =
        Json{{"text", i18n.t("calendarImport.result",
                             {{"imported", count(outcome.imported)}, {"skipped", count(outcome.skipped)}})},
             {"failure", outcome.failed > 0
                             ? Json(i18n.t("calendarImport.failures",
                                           {{"count", count(outcome.failed)}, {"reason", outcome.reason}}))
                             : Json(nullptr)}};
  }
  return view;
}

} // namespace tallyhour::calendar_import
