// Feeds what the page sends while the user types into a form: the entry, blocked-area, activity,
// project and settings drafts, answered on the UI thread on every keystroke. The input is tried two
// ways: as a JSON array of calls `{"command": name, "args": object}` decoded by the bridge's own
// decoders, and as one pasted text put into every field of the entry and blocked-area drafts (run
// with -max_len=65536, so texts far longer than anyone types). Besides not crashing, a duration that
// is read at all is a positive number of whole minutes, and a blocked area offered for saving lasts
// from a minute to a day.
#include "core/entries/duration.hpp"
#include "core/json/json.hpp"
#include "core/model/normalise.hpp"
#include "core/views/activity_draft_view.hpp"
#include "core/views/blocked_area_draft_view.hpp"
#include "core/views/entry_draft_view.hpp"
#include "core/views/project_draft_view.hpp"
#include "core/views/settings_draft_view.hpp"
#include "shell/bridge/commands.generated.hpp"
#include "tests/fuzz/bridge_calls.hpp"

#include "fixed_clock.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace tallyhour {
namespace {

namespace commands = shell::commands;

constexpr std::size_t kMaxCalls = 8;
constexpr Time kMinute = 60'000;

void require(bool holds, const char* what)
{
  if (!holds) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// A workspace with something for every draft to refer to: projects with and without activities, an
// entry to edit, a single and a repeating blocked area, a locked one.
constexpr std::string_view kWorkspace = R"({
  "company": {"invoiceNumberPrefix": "RE-", "nextInvoiceNumber": 7},
  "projects": [{"id": "p1", "name": "Web", "hourlyRate": 80, "defaultActivityId": "a1"},
               {"id": "p2", "name": "Empty"}],
  "activities": [{"id": "a1", "projectId": "p1", "name": "Design", "billable": true, "hourlyRate": 90},
                 {"id": "a2", "projectId": null, "name": "Support", "billable": false},
                 {"id": "a3", "projectId": "p1", "name": "Old", "archived": true}],
  "entries": [{"id": "e1", "projectId": "p1", "activityId": "a1", "startTime": 1767258000000,
               "durationMs": 3600000, "note": "Layout"}],
  "blockedAreas": [{"id": "b1", "startTime": 1767268800000, "durationMs": 3600000, "label": "Lunch",
                    "repeat": {"freq": "weekdays"}},
                   {"id": "b2", "startTime": 1767348000000, "durationMs": 1800000, "locked": true}],
  "selectedProjectId": "p1"
})";

struct Fixture {
  testing::FixedClock clock;
  IdGenerator ids{clock};
  I18n i18n{Language::en};
  std::unique_ptr<WorkspaceStore> store;

  Fixture()
  {
    auto loaded = normaliseWorkspaceText(kWorkspace, {clock, i18n});
    require(loaded.has_value(), "the fixture workspace loads");
    store = std::make_unique<WorkspaceStore>(loaded->state, WorkspaceStore::Services{clock, ids, i18n});
  }
};

void checkDuration(const Json& durationMs)
{
  if (durationMs.is_null())
    return;
  require(durationMs.is_number_integer(), "a duration is whole milliseconds");
  const auto ms = durationMs.get<std::int64_t>();
  require(ms > 0 && ms % kMinute == 0, "a duration is a positive number of whole minutes");
}

void entryDraft(const Fixture& fixture, const Json& draft, std::string_view change)
{
  const Json view = entryFormView(*fixture.store, fixture.i18n, fixture.clock.now(), draft, change);
  require(view.is_object(), "the entry form is an object");
  checkDuration(view.value("durationMs", Json()));
}

void blockedAreaDraft(const Fixture& fixture, const Json& draft, std::string_view change)
{
  const Json view = blockedAreaFormView(*fixture.store, fixture.clock.now(), draft, change);
  require(view.is_object(), "the blocked-area form is an object");
  const Json area = view.value("area", Json());
  if (area.is_object()) {
    const Json& duration = area["durationMs"];
    checkDuration(duration);
    const auto ms = duration.get<std::int64_t>();
    require(ms >= kMinute && ms <= 1'440 * kMinute, "a blocked area to save lasts a minute to a day");
  }
}

void runCall(const Fixture& fixture, const Json& call)
{
  const auto parts = fuzzing::callParts(call);
  if (!parts)
    return;
  const auto& [name, args] = *parts;
  if (name == commands::QueryEntryDraft::commandName)
    fuzzing::dispatch<commands::QueryEntryDraft>(
        args, [&](const auto& c) { entryDraft(fixture, c.draft, c.change); });
  else if (name == commands::QueryBlockedAreaDraft::commandName)
    fuzzing::dispatch<commands::QueryBlockedAreaDraft>(
        args, [&](const auto& c) { blockedAreaDraft(fixture, c.draft, c.change); });
  else if (name == commands::QueryActivityDraft::commandName)
    fuzzing::dispatch<commands::QueryActivityDraft>(args, [&](const auto& c) {
      require(activityDraftView(*fixture.store, c.projectId, c.activityId, c.draft).is_object(),
              "the activity draft is an object");
    });
  else if (name == commands::QueryProjectDraft::commandName)
    fuzzing::dispatch<commands::QueryProjectDraft>(args, [&](const auto& c) {
      require(projectDraftView(c.changes).is_object(), "the project draft is an object");
    });
  else if (name == commands::QuerySettingsDraft::commandName)
    fuzzing::dispatch<commands::QuerySettingsDraft>(args, [&](const auto& c) {
      require(settingsDraftView(*fixture.store, c.company, c.settings, c.customer).is_object(),
              "the settings draft is an object");
    });
}

// The whole input as one pasted text, in each field of the two forms that read typed times.
void pasteEverywhere(const Fixture& fixture, const std::string& text)
{
  const auto duration = parseDuration(text);
  checkDuration(duration ? Json(*duration) : Json());
  for (const char* field : {"date", "time", "duration", "note"}) {
    Json entry{{"mode", "add"},
               {"projectId", "p1"},
               {"date", "2026-01-05"},
               {"time", "09:00"},
               {"duration", "1:30"}};
    entry[field] = text;
    entryDraft(fixture, entry, field);
    Json area{{"areaId", nullptr},
              {"date", "2026-01-05"},
              {"time", "09:00"},
              {"duration", "30"},
              {"repeat", "never"}};
    area[field == std::string_view("note") ? "label" : field] = text;
    blockedAreaDraft(fixture, area, field);
  }
}

} // namespace
} // namespace tallyhour

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using namespace tallyhour;
  static const Fixture fixture;
  const std::string text(reinterpret_cast<const char*>(data), size);
  pasteEverywhere(fixture, text);

  const auto calls = parseJson(text);
  if (!calls || !calls->is_array())
    return 0;
  for (std::size_t i = 0; i < calls->size() && i < kMaxCalls; ++i)
    runCall(fixture, (*calls)[i]);
  return 0;
}
