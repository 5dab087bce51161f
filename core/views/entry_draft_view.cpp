/*
 * Computes the manual entry form's next state from the draft the page sends and the user's latest
 * action. readDraft parses the page's JSON into a Draft, and entryFormView applies the action and
 * settles project, activity and billable. activityOffer supplies the activity choices and the one
 * to preselect, and editChanges turns an edit into a patch against the stored entry. The draft
 * goes back to the page through toJson, so the core keeps no form state between calls and each
 * call starts from what the page sent.
 */
#include "core/views/entry_draft_view.hpp"

#include "core/activities/activity_rules.hpp"
#include "core/entries/duration.hpp"
#include "core/i18n/format.hpp"
#include "core/json/json_values.hpp"
#include "core/views/local_time_fields.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace tallyhour {
namespace {

// In milliseconds, 900'000 is 15 minutes: the step of plus and minus, the floor of minus and the
// bound behind canDecrease.
constexpr Time durationStep = 900'000;

// The form's fields as the page holds them; date, time and duration stay text so that invalid
// input survives the round trip, and an absent id means none was chosen.
struct Draft {
  bool editing = false;
  std::optional<std::string> entryId;
  std::optional<std::string> projectId;
  std::string date;
  std::string time;
  std::string duration;
  std::optional<std::string> activityId;
  std::string note;
  bool billable = true;
};

// An empty text counts as absent, so an id sent as "" reads the same as no id at all.
std::optional<std::string> optionalMember(const Json& draft, const char* key)
{
  auto text = textMember(draft, key);
  if (text && text->empty())
    return std::nullopt;
  return text;
}

Draft readDraft(const Json& json)
{
  Draft draft;
  // Any mode but "edit", a missing one included, means adding.
  draft.editing = textMember(json, "mode").value_or("add") == "edit";
  draft.entryId = optionalMember(json, "entryId");
  draft.projectId = optionalMember(json, "projectId");
  draft.date = textMember(json, "date").value_or("");
  draft.time = textMember(json, "time").value_or("");
  draft.duration = textMember(json, "duration").value_or("");
  draft.activityId = optionalMember(json, "activityId");
  draft.note = textMember(json, "note").value_or("");
  // Billable is false only when the page sent the boolean false; a missing member, null, a number,
  // a string, and a draft that is not an object all read as true.
  const Json billable = json.is_object() ? json.value("billable", Json(true)) : Json(true);
  draft.billable = !(billable.is_boolean() && !billable.get<bool>());
  return draft;
}

Json toJson(const Draft& draft)
{
  // Absent ids go out as null, which optionalMember reads back as absent on the next call.
  const auto optional = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  return Json{{"mode", draft.editing ? "edit" : "add"},
              {"entryId", optional(draft.entryId)},
              {"projectId", optional(draft.projectId)},
              {"date", draft.date},
              {"time", draft.time},
              {"duration", draft.duration},
              {"activityId", optional(draft.activityId)},
              {"note", draft.note},
              {"billable", draft.billable}};
}

// A null id is the "no activity" choice.
Json choice(const std::optional<std::string>& id, const std::string& label)
{
  return Json{{"id", id ? Json(*id) : Json(nullptr)}, {"label", label}};
}

// The activities the form offers for the draft's project, and the one to preselect.
struct Offer {
  Json choices = Json::array();
  std::vector<std::optional<std::string>> ids;
  std::optional<std::string> preselected;
};

Offer activityOffer(const WorkspaceStore& store, const I18n& i18n, const Draft& draft,
                    const TimeEntry* edited)
{
  Offer offer;
  // Without a project the only choice is "no activity".
  if (!draft.projectId) {
    offer.choices.push_back(choice(std::nullopt, i18n.t("timerPanel.noActivity")));
    offer.ids.emplace_back(std::nullopt);
    return offer;
  }
  const auto offered = store.getProjectActivities(*draft.projectId, false);
  const auto label = [&](const Activity& activity) {
    return activity.name.empty() ? i18n.t("names.unnamedActivity") : activity.name;
  };
  for (const auto& activity : offered) {
    offer.choices.push_back(choice(activity.id, label(activity)));
    offer.ids.emplace_back(activity.id);
  }
  // The edited entry's own activity only matters while the draft is still on that entry's project.
  const bool ownProject = edited && edited->projectId == *draft.projectId;
  // An edited entry keeps its archived activity selectable, marked as such.
  if (ownProject && edited->activityId) {
    const Activity* own = store.findActivity(*edited->activityId);
    if (own && own->archived) {
      offer.choices.push_back(choice(own->id, i18n.t("entryForm.archivedActivity", {{"name", label(*own)}})));
      offer.ids.emplace_back(own->id);
    }
  }
  // "No activity" leads the list when the project offers nothing, which keeps ids from ever being
  // empty, or when the edited entry has no activity on its own project, so its current state stays
  // selectable.
  if (offer.ids.empty() || (ownProject && !edited->activityId)) {
    offer.choices.insert(offer.choices.begin(), choice(std::nullopt, i18n.t("timerPanel.noActivity")));
    offer.ids.insert(offer.ids.begin(), std::nullopt);
  }
  const Project* project = store.findProject(*draft.projectId);
  // The project's effective default wins; otherwise the first choice, which is "no activity"
  // whenever it was put in front.
  offer.preselected = effectiveDefaultActivity(offered, project ? project->defaultActivityId : std::nullopt);
  if (!offer.preselected)
    offer.preselected = offer.ids.front();
  return offer;
}

void openDraft(const WorkspaceStore& store, Time now, Draft& draft, const TimeEntry* edited)
{
  // Opening an edit copies the stored entry, with its start and duration turned into the text the
  // fields show.
  if (edited) {
    draft = Draft{.editing = true,
                  .entryId = edited->id,
                  .projectId = edited->projectId,
                  .date = localDateText(edited->startTime),
                  .time = localTimeText(edited->startTime),
                  .duration = formatDuration(edited->durationMs),
                  .activityId = edited->activityId,
                  .note = edited->note,
                  .billable = edited->billable};
    return;
  }
  // An add draft, also reached when an edit names an entry that is not found, starts at now on the
  // selected project with no activity, no note and billable; entryFormView then fills in activity
  // and billable.
  const Project* project = store.selectedProject();
  draft = Draft{.projectId = project ? std::optional<std::string>(project->id) : std::nullopt,
                .date = localDateText(now),
                .time = localTimeText(now)};
}

// What saving the edit form changes on the stored entry: only the fields the user changed, so the
// exact times of a timer entry survive a change of its note.
Json editChanges(const Draft& draft, const TimeEntry& edited, std::optional<Time> startTime,
                 std::optional<Time> durationMs)
{
  Json changes = Json::object();
  // A draft without a project leaves the entry's project alone.
  if (draft.projectId && *draft.projectId != edited.projectId)
    changes["projectId"] = *draft.projectId;
  // A new project drops the old activity unless one is named, so the chosen one always goes along.
  if (draft.activityId != edited.activityId || changes.contains("projectId"))
    changes["activityId"] = draft.activityId ? Json(*draft.activityId) : Json(nullptr);
  // Times are compared only when they parsed; entryFormView asks for changes only when both did.
  if (startTime && *startTime != edited.startTime)
    changes["startTime"] = *startTime;
  if (durationMs && *durationMs != edited.durationMs)
    changes["durationMs"] = *durationMs;
  if (draft.note != edited.note)
    changes["note"] = draft.note;
  if (draft.billable != edited.billable)
    changes["billable"] = draft.billable;
  return changes;
}

} // namespace

Json entryFormView(const WorkspaceStore& store, const I18n& i18n, Time now, const Json& json,
                   std::string_view change)
{
  Draft draft = readDraft(json);
  // Null while adding and when the entry id is not found.
  const TimeEntry* edited = draft.editing && draft.entryId ? store.findEntry(*draft.entryId) : nullptr;
  if (change == "open")
    openDraft(store, now, draft, edited);
  if (change == "now") {
    draft.date = localDateText(now);
    draft.time = localTimeText(now);
  }
  if (change == "minus" || change == "plus") {
    // Traced: 3'600'000 ms steps to 4'500'000 with plus and to 2'700'000 with minus; 900'000 stays
    // 900'000 with minus; text that does not parse counts as 0, so plus gives 900'000 and minus is
    // floored at 900'000.
    const Time current = parseDuration(draft.duration).value_or(0);
    const Time stepped =
        change == "plus" ? current + durationStep : std::max(durationStep, current - durationStep);
    draft.duration = formatDuration(stepped);
  }
  // Only an existing project counts; the edit dialog alone may choose another one.
  if (draft.projectId && !store.findProject(*draft.projectId))
    draft.projectId.reset();
  // While adding, the project is always the selected one, whatever the page sent.
  if (!draft.editing)
    draft.projectId =
        store.selectedProject() ? std::optional<std::string>(store.selectedProject()->id) : std::nullopt;

  const Offer offer = activityOffer(store, i18n, draft, edited);
  // The search compares optionals, so a draft without activity counts as offered only when the "no
  // activity" choice is present.
  const bool offered = std::ranges::find(offer.ids, draft.activityId) != offer.ids.end();
  // Opening an add draft takes the preselection, and so does a project change or a choice the
  // offer lacks; otherwise the user's choice stays.
  if (change == "open" && !draft.editing)
    draft.activityId = offer.preselected;
  else if (change == "project" || !offered)
    draft.activityId = offer.ids.empty() ? std::nullopt : offer.preselected;
  // Billable takes the stored default only while adding, on open or after an activity change; no
  // activity is passed as an empty id.
  const bool billableFollows = !draft.editing && (change == "open" || change == "activity");
  if (billableFollows && draft.projectId)
    draft.billable = store.getBillableDefault(*draft.projectId, draft.activityId.value_or(""));

  auto durationMs = parseDuration(draft.duration);
  auto startTime = parseLocalDateTime(draft.date, draft.time);
  // The fields show whole minutes; one the user left as it was stands for the entry's exact value
  // (a timer entry of 20 seconds shows no duration at all and must still be savable).
  if (edited && draft.duration == formatDuration(edited->durationMs))
    durationMs = edited->durationMs;
  if (edited && draft.date == localDateText(edited->startTime) &&
      draft.time == localTimeText(edited->startTime))
    startTime = edited->startTime;
  // Only the first problem is reported, in this order: project, duration, then date and time.
  std::optional<std::string> problem;
  if (!draft.projectId)
    problem = "errors.projectRequired";
  else if (!durationMs)
    problem = "errors.invalidDuration";
  else if (!startTime)
    problem = "errors.invalidDateTime";

  Json projects = Json::array();
  // Only the edit dialog lists projects: the non-archived ones plus the draft's own even when
  // archived, so the current choice stays shown.
  if (draft.editing) {
    for (const auto& project : store.state().projects) {
      if (!project.archived || project.id == draft.projectId)
        projects.push_back(choice(project.id, project.name));
    }
  }
  // changes is null while adding and whenever a problem blocks saving; when editChanges runs, both
  // startTime and durationMs are set.
  return Json{
      {"draft", toJson(draft)},
      {"projects", std::move(projects)},
      {"activities", offer.choices},
      {"startTime", startTime ? Json(*startTime) : Json(nullptr)},
      {"durationMs", durationMs ? Json(*durationMs) : Json(nullptr)},
      {"canDecrease", durationMs && *durationMs > durationStep},
      {"canSave", !problem},
      {"problem", problem ? Json(*problem) : Json(nullptr)},
      {"noteMaxLength", entryNoteMaxLength},
      {"changes", edited && !problem ? editChanges(draft, *edited, startTime, durationMs) : Json(nullptr)}};
}

} // namespace tallyhour
