/*
 * Tests the calendar-import plugin through its commands, over a real store and a registry that
 * holds only this plugin. Reading a file hands background work to the host, which the fixture
 * keeps in a queue and runs only when a test says so. QueryCalendarImport then returns the panel
 * view that the tests inspect: the step, the preview rows, the target and any messages. Other
 * commands set the target, tick events, import or reset. The checks cover the written entries, the
 * store's change count and the notices. A file has to be read and its jobs run before there is a
 * preview to tick or import from.
 */
#include "plugins/calendar-import/calendar_import_plugin.hpp"
#include "plugins/calendar-import/commands.generated.hpp"
#include "plugins/calendar-import/import_session.hpp"

#include "calendar_csv_files.hpp"
#include "core/plugins/plugin_commands.hpp"
#include "core/plugins/registry.hpp"
#include "store_fixture.hpp"
#include "test_environment.hpp"

#include <deque>
#include <fstream>

namespace tallyhour::calendar_import {
namespace {

using testing::calendarCsvHeader;
using testing::calendarRow;

// The import panel's commands over a real store and registry; the worker's jobs run when the test
// says so.
class CalendarImport : public tallyhour::testing::StoreFixture {
protected:
  void SetUp() override
  {
    StoreFixture::SetUp();
    // p1 is selected, p3 is archived, the only activity belongs to p1, and e1 in p2 has a note
    // padded with blanks.
    load(R"({"selectedProjectId": "p1",
             "projects": [{"id": "p1", "name": "Website", "color": "#ff0000"}, {"id": "p2", "name": "Internal"},
                          {"id": "p3", "name": "Old", "archived": true}],
             "activities": [{"id": "a1", "projectId": "p1", "name": "Meetings"}],
             "entries": [{"id": "e1", "projectId": "p2", "startTime": 1763280000000, "durationMs": 900000,
                          "note": "  Standup  "}]})");
    PluginHost host;
    // Records notices as "kind: message" so tests can compare them as text.
    host.showNotice = [this](std::string_view message, std::string_view kind, const Json&) {
      notices.push_back(std::string(kind) + ": " + std::string(message));
    };
    // Queued rather than run; tests run a job as job()(), calling the returned function at once.
    host.services.background = [this](std::function<std::function<void()>()> work) {
      jobs.push_back(std::move(work));
    };
    std::vector<PluginManifest> plugins;
    plugins.push_back(calendarImportPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, std::move(host)},
        std::move(plugins));
    // The plugin is registered just above, so both lookups are expected to succeed.
    api = *registry->getPluginApi(pluginId);
    cache = *registry->getPluginCache(pluginId);
  }

  template <class Command> Result<Json> run(const Command& command)
  {
    // Built anew on each call; the last argument yields no key-value store.
    PluginCommandContext context{
        *api, *cache, *store, i18n, clock, 0, [] { return Result<KeyValueStore*>(nullptr); }};
    return commands::handle(context, command);
  }

  Json view(std::int64_t page = 0) { return *run(commands::QueryCalendarImport{.page = page}); }

  // Writes the file, reads it as the panel does and returns the preview.
  Json read(const std::string& name, const std::string& bytes)
  {
    const auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    // The command only starts the read, so the view reports it as under way until the jobs run.
    EXPECT_TRUE(run(commands::CoreReadCalendarImportFile{.path = path.string()}));
    EXPECT_TRUE(view()["reading"].get<bool>());
    // Runs jobs in arrival order until none are left, including any that a job queues.
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job()();
    }
    const Json shown = view();
    EXPECT_FALSE(shown["reading"].get<bool>());
    return shown;
  }

  // One text per entry, such as "  Standup  /p2/-", with "-" for no activity.
  std::vector<std::string> notesOfEntries() const
  {
    std::vector<std::string> notes;
    for (const TimeEntry& entry : store->state().entries)
      notes.push_back(entry.note + "/" + entry.projectId + "/" + entry.activityId.value_or("-"));
    return notes;
  }

  std::unique_ptr<PluginRegistry> registry;
  PluginApi* api = nullptr;
  PluginCache* cache = nullptr;
  // Background work handed to the host, waiting for a test to run it.
  std::deque<std::function<std::function<void()>()>> jobs;
  std::vector<std::string> notices;
  tallyhour::testing::TempDir folder;
};

// Exactly one header action, one panel and six help tips come from the plugin, with the tips in
// this order.
TEST_F(CalendarImport, RegistersItsActionPanelAndHelpTips)
{
  EXPECT_TRUE(registry->getDiagnostics().empty());
  const Json actions = registry->getHeaderActions();
  ASSERT_EQ(actions.size(), 1U);
  EXPECT_EQ(actions[0]["label"], "Import calendar");
  EXPECT_EQ(actions[0]["order"], 55);
  const Json panels = registry->getPanels();
  ASSERT_EQ(panels.size(), 1U);
  EXPECT_EQ(panels[0]["title"], "Import calendar CSV");
  EXPECT_EQ(panels[0]["view"], "CalendarImportPanel");
  std::vector<std::string> tips;
  for (const Json& entry : registry->getHelp())
    tips.push_back(entry["id"].get<std::string>() + ": " + entry["title"].get<std::string>());
  EXPECT_EQ(tips, (std::vector<std::string>{
                      "tallyhour.calendar-import.open: Import calendar",
                      "tallyhour.calendar-import.upload: Choose the file",
                      "tallyhour.calendar-import.project: Target project",
                      "tallyhour.calendar-import.activity: Activity",
                      "tallyhour.calendar-import.confirm: Import",
                      "tallyhour.calendar-import.backup: Backup first",
                  }));
}

// 2025-11-16 09:00 in Berlin is the entry e1's start.
const std::string weekFile =
    std::string(calendarCsvHeader) +
    calendarRow("2025-11-16", "Standup", "", "09:00", "09:15") +         // duplicate of e1
    calendarRow("2025-11-17", "Review", "Room 4", "10:00", "11:30") +    // ticked
    calendarRow("2025-11-17", "Review", "Room 4", "10:00", "11:30") +    // repeated
    calendarRow("2025-11-18", "Canceled: Lunch", "", "12:00", "13:00") + // cancelled
    calendarRow("2025-11-18", "Offsite", "", "00:00", "23:00", "Confirmed", "all day marker") + // all-day
    calendarRow("2025-11-19", "Planning", "", "14:00", "15:00") +                               // ticked
    calendarRow("2025-11-19", "Broken", "", "15:00", "14:00");                                  // error

// The broken row is record 8 and becomes an error, leaving six events. The first row matches e1
// even though e1's note has surrounding blanks, and the second Review repeats the first; both are
// locked. The cancelled and all-day rows are tagged and not ticked but stay selectable.
TEST_F(CalendarImport, PreviewMarksDuplicatesTicksAndTags)
{
  // Reading and previewing must leave the store's change count unchanged.
  const auto changesBefore = changes.size();
  const Json shown = read("calendar_week46_2025.csv", weekFile);
  EXPECT_EQ(changes.size(), changesBefore) << "nothing is written before the import";
  EXPECT_EQ(shown["step"], "preview");
  EXPECT_EQ(shown["fileName"], "calendar_week46_2025.csv");
  EXPECT_EQ(shown["projectId"], "p1") << "the selected project is preset";
  // Two projects are offered: the archived p3 is left out.
  EXPECT_EQ(shown["projects"].size(), 2U);
  EXPECT_EQ(shown["activities"], Json::parse(R"([{"id": "a1", "name": "Meetings"}])"));
  const Json& preview = shown["preview"];
  // The range runs from the first start, Sunday 09:00, to the last end, Planning at 15:00.
  EXPECT_EQ(preview["summary"],
            "6 events · 2 selected · 2 duplicates · Nov 16, 2025 9:00\u202fAM – Nov 19, 2025 3:00\u202fPM");
  EXPECT_EQ(preview["errors"], Json::array({"Line 8: end time is not after start time (skipped)."}));
  EXPECT_TRUE(preview["weekWarning"].is_null()) << "the first event, on Sunday 2025-11-16, lies in week 46";
  std::vector<std::string> rows;
  for (const Json& row : preview["rows"])
    rows.push_back(row["note"].get<std::string>() + " " +
                   (row["tag"].is_null() ? "-" : row["tag"]["label"].get<std::string>()) +
                   (row["selected"].get<bool>() ? " ticked" : "") +
                   (row["selectable"].get<bool>() ? "" : " locked"));
  EXPECT_EQ(rows, (std::vector<std::string>{"Standup Duplicate locked", "Review (Room 4) - ticked",
                                            "Review (Room 4) Duplicate locked", "Lunch Canceled",
                                            "Offsite All day", "Planning - ticked"}));
  // Times use a narrow no-break space before AM and PM, and 90 minutes shows as 1.50 hours.
  EXPECT_EQ(preview["rows"][1]["time"], "10:00\u202fAM – 11:30\u202fAM");
  EXPECT_EQ(preview["rows"][1]["duration"], "1.50");
  EXPECT_EQ(preview["importLabel"], "Import 2 events");
  EXPECT_TRUE(preview["canImport"].get<bool>());
}

TEST_F(CalendarImport, ImportsTickedEventsInFileOrderAsOneChangeAndTwiceNothing)
{
  read("calendar_week47_2025.csv", weekFile);
  // Record 5 is the cancelled Lunch (the header is record 1); a locked duplicate cannot be ticked,
  // and record 99 does not exist.
  ASSERT_TRUE(
      run(commands::CoreSelectCalendarImportEvents{.record = 5, .selected = true})); // the cancelled lunch
  ASSERT_TRUE(
      run(commands::CoreSelectCalendarImportEvents{.record = 2, .selected = true})); // a duplicate stays off
  ASSERT_TRUE(run(commands::CoreSetCalendarImportTarget{.projectId = "p1", .activityId = "a1"}));
  EXPECT_FALSE(run(commands::CoreSelectCalendarImportEvents{.record = 99, .selected = true}));
  const auto changesBefore = changes.size();
  const auto imported = run(commands::CoreImportCalendarEvents{});
  ASSERT_TRUE(imported) << imported.error().message;
  // Skipped is the six events minus the three imported; all three are written in one store change.
  EXPECT_EQ(*imported, Json::parse(R"({"imported": 3, "skipped": 3, "failed": 0})"));
  EXPECT_EQ(changes.size(), changesBefore + 1);
  // The new entries follow e1 in file order, and the Lunch note has lost its "Canceled:" prefix.
  EXPECT_EQ(notesOfEntries(), (std::vector<std::string>{"  Standup  /p2/-", "Review (Room 4)/p1/a1",
                                                        "Lunch/p1/a1", "Planning/p1/a1"}));
  EXPECT_EQ(notices, std::vector<std::string>{"success: 3 events imported."});
  const Json done = view();
  EXPECT_EQ(done["step"], "done");
  EXPECT_EQ(done["result"], Json::parse(R"({"text": "3 imported, 3 skipped.", "failure": null})"));

  ASSERT_TRUE(run(commands::CoreResetCalendarImport{}));
  EXPECT_EQ(view()["step"], "upload");
  // Re-reading now finds the three new entries as duplicates too, making five, so nothing is
  // ticked and import is off.
  const Json again = read("calendar_week47_2025.csv", weekFile);
  EXPECT_TRUE(
      again["preview"]["summary"].get<std::string>().starts_with("6 events · 0 selected · 5 duplicates · "));
  EXPECT_FALSE(again["preview"]["canImport"].get<bool>());
  EXPECT_EQ(again["activityId"], "a1") << "the target stays for the next file";
}

TEST_F(CalendarImport, CountsRefusedEventsAndKeepsTheFirstReason)
{
  // A blocked area over Wednesday noon refuses the entry there.
  ASSERT_TRUE(store->addBlockedArea(Json{{"startTime", localInstant({2025, 11, 19}, 14, 30)},
                                         {"durationMs", 600000},
                                         {"label", "Dentist"},
                                         {"locked", false},
                                         {"repeat", nullptr}}));
  read("week.csv", weekFile);
  ASSERT_TRUE(run(commands::CoreSetCalendarImportTarget{.projectId = "p2", .activityId = ""}));
  const auto imported = run(commands::CoreImportCalendarEvents{});
  ASSERT_TRUE(imported);
  // Skipped counts the refused event as well: six events minus one imported.
  EXPECT_EQ(*imported, Json::parse(R"({"imported": 1, "skipped": 5, "failed": 1})"));
  const Json failure = view()["result"]["failure"];
  EXPECT_TRUE(failure.get<std::string>().starts_with("1 events not imported. Reason (first case): "))
      << failure;
  EXPECT_EQ(failure.get<std::string>().find("Import failed."), std::string::npos) << "the store's own reason";
}

TEST_F(CalendarImport, TargetChecks)
{
  read("week.csv", weekFile);
  // The archived p3 and an unknown activity are both refused.
  EXPECT_FALSE(run(commands::CoreSetCalendarImportTarget{.projectId = "p3", .activityId = ""}));
  EXPECT_FALSE(run(commands::CoreSetCalendarImportTarget{.projectId = "p1", .activityId = "missing"}));
  ASSERT_TRUE(run(commands::CoreSetCalendarImportTarget{.projectId = "p1", .activityId = "a1"}));
  ASSERT_TRUE(run(commands::CoreSetCalendarImportTarget{.projectId = "p2", .activityId = "a1"}));
  EXPECT_TRUE(view()["activityId"].is_null()) << "a new project clears the activity";
  // An empty project is accepted but turns import off, and the import command then fails.
  ASSERT_TRUE(run(commands::CoreSetCalendarImportTarget{.projectId = "", .activityId = ""}));
  EXPECT_FALSE(view()["preview"]["canImport"].get<bool>());
  EXPECT_FALSE(run(commands::CoreImportCalendarEvents{}));
  ASSERT_TRUE(run(commands::CoreSetCalendarImportTarget{.projectId = "p2", .activityId = ""}));
  // No record number applies the choice to every event, so all are unticked.
  ASSERT_TRUE(run(commands::CoreSelectCalendarImportEvents{.record = std::nullopt, .selected = false}));
  EXPECT_EQ(view()["preview"]["importLabel"], "Import 0 events");
  EXPECT_FALSE(view()["preview"]["canImport"].get<bool>());
}

TEST_F(CalendarImport, FileMessagesAndWarnings)
{
  const std::string rows = calendarRow("2026-11-23", "Kickoff", "", "09:00", "10:00");
  Json shown = read("calendar_week47_2026.csv", std::string(calendarCsvHeader) + rows);
  // 2026-11-23 lies in week 48, so the week in the file name draws a warning.
  EXPECT_EQ(shown["preview"]["weekWarning"], "Filename says week 47, but the events fall in week 48.");
  EXPECT_TRUE(shown["preview"]["canImport"].get<bool>()) << "the warning does not stop the import";
  EXPECT_TRUE(
      read("calendar_week48_2026.csv", std::string(calendarCsvHeader) + rows)["preview"]["weekWarning"]
          .is_null());

  // The lone 0xFC byte is not UTF-8, so the file is read as Windows-1252 and the preview explains
  // that.
  shown = read("m.csv",
               std::string(calendarCsvHeader) + calendarRow("2026-11-23", "M\xFCller", "", "09:00", "10:00"));
  EXPECT_EQ(shown["preview"]["rows"][0]["note"], "Müller");
  EXPECT_TRUE(shown["preview"]["encodingNote"].get<std::string>().starts_with("The file is not UTF-8 text"));

  // A semicolon header fails the format check, so there is no summary and no import.
  shown = read("s.csv", "Date;Day;Title;Organizer/Location;Start Time;End Time;Status;Notes\n");
  EXPECT_EQ(shown["preview"]["fileError"],
            "Header does not match the expected calendar CSV format (8 columns).");
  EXPECT_TRUE(shown["preview"]["summary"].is_null());
  EXPECT_FALSE(shown["preview"]["canImport"].get<bool>());
  EXPECT_EQ(read("e.csv", "")["preview"]["fileError"], "The file contains no data.");
  EXPECT_EQ(read("h.csv", std::string(calendarCsvHeader))["preview"]["emptyText"],
            "No importable events in the file.");
  // The single "x" row is a column error, so the empty text gives way to the error list.
  EXPECT_TRUE(read("x.csv", std::string(calendarCsvHeader) + "x\n")["preview"]["emptyText"].is_null())
      << "errors instead of the empty text";

  const auto path = folder.path() / "big.csv";
  std::ofstream(path, std::ios::binary).close();
  // Grows the empty file to one byte over the limit without writing its contents.
  std::filesystem::resize_file(path, maxCsvBytes + 1);
  ASSERT_TRUE(run(commands::CoreReadCalendarImportFile{.path = path.string()}));
  // Runs the single queued job directly, then clears the queue for the next read.
  jobs.front()()();
  jobs.clear();
  EXPECT_EQ(view()["preview"]["fileError"], "The file is too large (maximum 50 MB).");
  ASSERT_TRUE(run(commands::CoreReadCalendarImportFile{.path = (folder.path() / "gone.csv").string()}));
  jobs.front()()();
  jobs.clear();
  EXPECT_EQ(view()["preview"]["fileError"], "Could not read the file.");
}

// 250 events at 100 rows per page give three pages, the last holding 50, from Event 200.
TEST_F(CalendarImport, PreviewIsPagedAndAResetDropsAReadUnderWay)
{
  std::string bytes(calendarCsvHeader);
  for (int i = 0; i < 250; ++i)
    bytes += calendarRow("2026-11-16", "Event " + std::to_string(i), "", "09:00", "09:15");
  Json shown = read("many.csv", bytes);
  EXPECT_EQ(shown["preview"]["pageCount"], 3);
  EXPECT_EQ(shown["preview"]["rows"].size(), 100U);
  shown = view(2);
  EXPECT_EQ(shown["preview"]["page"], 2);
  EXPECT_EQ(shown["preview"]["rows"].size(), 50U);
  EXPECT_EQ(shown["preview"]["rows"][0]["note"], "Event 200");
  // A page past the end shows the last page.
  EXPECT_EQ(view(9)["preview"]["page"], 2);

  ASSERT_TRUE(run(commands::CoreResetCalendarImport{}));
  const auto path = folder.path() / "later.csv";
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_TRUE(run(commands::CoreReadCalendarImportFile{.path = path.string()}));
  ASSERT_TRUE(run(commands::CoreResetCalendarImport{}));
  // The job queued before the reset still runs; its result is dropped, leaving the upload step
  // with no read under way.
  jobs.front()()();
  EXPECT_EQ(view()["step"], "upload");
  EXPECT_FALSE(view()["reading"].get<bool>());
}

} // namespace
} // namespace tallyhour::calendar_import
