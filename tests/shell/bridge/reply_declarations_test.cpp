/*
 * Runs the shell's command table end to end over a real store and checks every reply against the
 * declarations in the merged commands JSON. The ScriptedSession fixture owns a temporary data
 * folder, an Instance opened on it and a ReplyChecker loaded from the declarations. Its succeed
 * and refuse helpers call one command, record its name, and compare the reply with the command's
 * declared result or with the shared refusal shape and an expected code. The first test is one
 * long session whose steps depend on ids and state from earlier calls, and it ends by listing
 * declared commands with a scripted prefix that never ran. The second test alters real replies and
 * expects the checker to report each change at its JSON path.
 */
#include "core/base/base64.hpp"
#include "shell/gobject_ptr.hpp"
#include "tests/shell/app_test_support.hpp"
#include "tests/shell/reply_checker.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tallyhour::shell {
namespace {

using testing::Instance;
using testing::ReplyChecker;

// The merged declarations sit in the generated build folder; every fixture loads its checker from
// this path, and the session test's coverage check walks the commands listed here.
const std::filesystem::path declarations =
    std::filesystem::path(TALLYHOUR_GENERATED_DIR) / "shell/bridge/commands.merged.json";

// Builds a PNG in memory for the logo upload: a 4 by 4 RGB pixbuf without alpha, filled with one
// colour, then encoded by gdk-pixbuf into raw bytes for the caller to base64.
std::string tinyPng()
{
  // GObjectPtr releases the pixbuf on return; the arguments are colour space, no alpha channel, 8
  // bits per sample, width 4 and height 4.
  GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4));
  gdk_pixbuf_fill(image.get(), 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
  // void; a failed encode is reported and the function still returns.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image.get(), &buffer, &size, "png", nullptr, nullptr));
  // The bytes are copied into the string before g_free releases the glib-owned buffer, so the
  // returned value owns its data.
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

// Drives the real command table over a real store in a temporary data folder, as the page would,
// and checks every reply against what commands.json declares for its command.
class ScriptedSession : public ::testing::Test {
protected:
  // Runs a command that must succeed; its reply must match the declared result.
  Json succeed(std::string_view name, const Json& args = Json::object())
  {
    // The name is recorded before the call, so the coverage check counts the command even when its
    // reply then fails the expectations below.
    called.emplace(name);
    const Reply reply = window.call(name, args);
    // EXPECT keeps the session running after an unexpected refusal; the refusal body is then
    // returned, so a caller's later ["id"] lookup works on that body instead.
    EXPECT_TRUE(reply.ok) << name << " refused: " << reply.value.dump();
    // resultMismatch yields nullopt when the reply fits the declared result, and otherwise a
    // message naming the offending path, as the second test shows.
    EXPECT_EQ(checker.resultMismatch(name, reply.value), std::nullopt) << name;
    return reply.value;
  }

  // Runs a command that must refuse with `code`, in the one refusal shape.
  void refuse(std::string_view name, const Json& args, std::string_view code)
  {
    // Refusals count toward coverage too, so a command that this session only ever sees refused
    // still counts as run.
    called.emplace(name);
    const Reply reply = window.call(name, args);
    EXPECT_FALSE(reply.ok) << name << " answered " << reply.value.dump();
    // Refusals are checked against one shared shape from the test support, not against the
    // command's declared result.
    EXPECT_EQ(testing::refusalMismatch(reply.value), std::nullopt) << name;
    // value("code", "") gives an empty string when the body has no code, so a missing code fails
    // this comparison instead of throwing.
    EXPECT_EQ(reply.value.value("code", ""), code) << name << ": " << reply.value.dump();
  }

  // Declared before window because window is built from its path; members are constructed in
  // declaration order and destroyed in reverse, so the instance is gone before the folder is
  // removed.
  testing::TempDir data;
  // The instance under test, opened on the temporary folder; the session test also reaches its
  // window stub and its main loop directly.
  Instance window{data.path()};
  // gtest creates a new fixture for each test, so each test loads its own checker and starts from
  // an empty folder.
  ReplyChecker checker = ReplyChecker::load(declarations);
  // std::less<> makes the set transparent, so contains accepts a std::string_view without first
  // building a std::string.
  std::set<std::string, std::less<>> called;
};

// The steps form one ordered session: ids returned by earlier calls feed later ones, and many
// refusals below are expected only because of state set up just before them.
TEST_F(ScriptedSession, EveryReplyMatchesItsDeclaration)
{
  // Before storage.initialise a view query is refused; the same refusal is checked again after
  // core.deleteAllData near the end.
  refuse("query.mainView", Json::object(), "storage-not-initialized");
  succeed("storage.initialise", {{"limited", false}});
  // Asked right after a normal initialise with rawSaved false, the discard is refused with this
  // code.
  refuse("storage.discardCorrupt", {{"rawSaved", false}}, "corrupt-not-set-aside");
  succeed("security.status");
  succeed("query.onboarding");
  // Draft fields arrive as strings, as typed in the page; this one uses a comma as decimal mark,
  // the next a fractional day count, so both draft replies are checked.
  succeed("query.onboardingDraft", {{"company", {{"paymentTermDays", "14"}, {"vatRate", "19,5"}}}});
  succeed("query.onboardingDraft", {{"company", {{"paymentTermDays", "1.5"}}}});
  succeed("core.skipOnboarding");
  succeed("core.completeOnboarding",
          {{"company", {{"name", "Studio"}, {"currency", "USD"}}}, {"plugins", Json::object()}});
  // The same command refused when company is a string instead of an object.
  refuse("core.completeOnboarding", {{"company", "Studio"}, {"plugins", Json::object()}},
         "invalidOnboarding");
  succeed("core.setLanguage", {{"language", "en"}});
  // An unsupported language code is refused, while "en" above succeeds.
  refuse("core.setLanguage", {{"language", "xx"}}, "invalidLanguage");
  succeed("core.setTheme", {{"theme", "dark"}});

  // ["id"] converts the reply field to std::string; web and app are reused for most later project,
  // activity, entry and invoice calls.
  const std::string web = succeed("core.addProject", {{"name", "Web"}})["id"];
  const std::string app = succeed("core.addProject", {{"name", "App"}})["id"];
  // A name of a single space is refused with projectNameRequired.
  refuse("core.addProject", {{"name", " "}}, "projectNameRequired");
  succeed("core.cloneProject", {{"projectId", app}});
  const std::string customer =
      succeed("core.addCustomer", {{"name", "ACME"}, {"email", "a@example.org"}})["id"];
  succeed("core.updateCustomer", {{"customerId", customer}, {"changes", {{"address", "Main St 1"}}}});
  succeed("core.updateProject", {{"projectId", web},
                                 {"changes",
                                  {{"color", "blue"},
                                   {"hourlyRate", 80},
                                   {"customerId", customer},
                                   {"budget", {{"amount", 10}, {"unit", "hours"}, {"period", "total"}}}}}});
  // An unknown project id is refused even with an empty set of changes.
  refuse("core.updateProject", {{"projectId", "missing"}, {"changes", Json::object()}}, "projectNotFound");
  // Moved once before web, then once without beforeProjectId, so both argument forms of the move
  // produce checked replies.
  succeed("core.moveProject", {{"projectId", app}, {"beforeProjectId", web}});
  succeed("core.moveProject", {{"projectId", app}});
  succeed("core.selectProject", {{"projectId", web}});

  // The activity scope is set to mixed before any activity is added to web.
  succeed("core.setActivityScope", {{"scope", "mixed"}});
  const std::string design =
      succeed("core.addActivity",
              {{"projectId", web}, {"name", "Design"}, {"billable", true}, {"hourlyRate", 90}})["id"];
  const std::string review = succeed("core.addActivity", {{"projectId", web}, {"name", "Review"}})["id"];
  succeed("core.updateActivity", {{"activityId", design}, {"changes", {{"name", "Layout"}}}});
  // Review is archived so the next listing, with includeArchived true, covers an archived row in
  // its reply.
  succeed("core.archiveActivity", {{"activityId", review}});
  succeed("query.projectActivities", {{"projectId", web}, {"includeArchived", true}});
  // An empty activityId with a null hourlyRate is the draft for a new activity; the next call
  // drafts the existing design activity instead.
  succeed("query.activityDraft",
          {{"projectId", web},
           {"activityId", ""},
           {"draft", {{"name", "layout"}, {"billable", true}, {"hourlyRate", nullptr}}}});
  succeed("query.activityDraft", {{"projectId", web},
                                  {"activityId", design},
                                  {"draft", {{"name", "Layout"}, {"billable", true}, {"hourlyRate", 90}}}});
  succeed("core.saveCompany", {{"changes", {{"invoiceNumberPrefix", "RE-"}, {"vatRate", 7}}}});
  succeed("core.saveSettings", {{"changes", {{"showHeaderClock", true}, {"headerClockStyle", "digital"}}}});
  // Arguments travel as JSON, so the logo's PNG bytes are passed base64 encoded together with
  // their MIME type.
  succeed("core.acceptLogo", {{"mimeType", "image/png"}, {"contentBase64", encodeBase64(tinyPng())}});

  succeed("query.mainView");
  // projectLimit 1 is the second argument form of the main view, checked against the same
  // declaration.
  succeed("query.mainView", {{"projectLimit", 1}});
  succeed("query.customers");
  succeed("query.settingsView");
  succeed("query.projectDraft",
          {{"changes",
            {{"budget", {{"amount", 100}, {"unit", "money"}, {"period", "total"}}}, {"hourlyRate", 0}}}});
  // The time picker's minimum and maximum are given the same value in this draft.
  succeed("query.settingsDraft",
          {{"company", {{"invoiceNumberPrefix", "RE-"}}},
           {"settings", {{"timePickerMinTime", "08:00"}, {"timePickerMaxTime", "08:00"}}},
           {"customer", Json::object()}});

  // The work area: timer, entries, blocked areas and the idle reminder.
  succeed("query.timerPanel");
  succeed("query.evaluationPanel");
  // Filters, offset and limit together; activityId "none" and openOnly true are the filter values
  // under test.
  succeed("query.evaluationPanel",
          {{"filters", {{"period", "month"}, {"activityId", "none"}, {"openOnly", true}}},
           {"offset", 1},
           {"limit", 5}});
  // change "open" asks for the draft as it opens; the edit draft further down uses the same form.
  succeed("query.entryDraft", {{"draft", {{"mode", "add"}}}, {"change", "open"}});
  succeed("query.blockedAreas");
  // A null areaId opens the draft for a new blocked area.
  succeed("query.blockedAreaDraft", {{"draft", {{"areaId", nullptr}}}, {"change", "open"}});
  succeed("core.enforceBlockedAreas");
  // Stopped a minute in: a stop in the same millisecond as the start is refused.
  const std::int64_t started =
      succeed("core.startTimer", {{"note", "Draft"}, {"activityId", design}})["startedAt"];
  // A second start while the first timer runs is refused.
  refuse("core.startTimer", {{"note", ""}}, "timerAlreadyRunning");
  succeed("query.timerPanel");
  succeed("idle.activity");
  succeed("idle.visible", {{"visible", true}});
  succeed("idle.keepRunning");
  // Right after activity was reported no idle nudge is pending, so both nudge answers are refused.
  refuse("idle.stopNow", Json::object(), "noIdleNudge");
  refuse("idle.subtractBreak", Json::object(), "noIdleNudge");
  // The reply's id is the new entry's id, reused later for restart, tagging, selection and
  // deletion.
  const std::string first = succeed("core.stopTimer", {{"stoppedAt", started + 60'000}})["id"];
  // With the timer just stopped, another stop is refused.
  refuse("core.stopTimer", Json::object(), "noTimerRunning");
  // Restarting the first entry starts a timer again; its startedAt anchors the second stop one
  // minute later.
  const std::int64_t restarted = succeed("core.restartEntry", {{"entryId", first}})["startedAt"];
  const std::string second = succeed("core.stopTimer", {{"stoppedAt", restarted + 60'000}})["id"];
  // A manual entry with a duration of 3'600'000 ms, one hour; it is the entry most later invoice,
  // timesheet and calendar calls act on.
  const std::string manual = succeed("core.addEntry", {{"projectId", web},
                                                       {"startTime", 1'767'225'600'000},
                                                       {"durationMs", 3'600'000},
                                                       {"note", "Manual"}})["id"];
  // The draft from the edit reply is changed as the page would and sent back as a field change;
  // duration is a string here.
  Json edited = succeed("query.entryDraft",
                        {{"draft", {{"mode", "edit"}, {"entryId", manual}}}, {"change", "open"}})["draft"];
  edited["note"] = "Edited";
  edited["duration"] = "90";
  succeed("query.entryDraft", {{"draft", edited}, {"change", "field"}});
  succeed("core.updateEntry", {{"entryId", manual}, {"changes", {{"note", "Edited"}}}});
  // Fitting is asked for the manual entry after its note was changed.
  succeed("core.fitEntry", {{"entryId", manual}});
  // Invoices of those entries: created, canceled, created again and deleted, so the entries end open.
  refuse("core.createInvoice", {{"projectId", web}}, "invoiceCompanyMissing");
  succeed("core.saveCompany",
          {{"changes", {{"name", "Studio"}, {"address", "Main St 2"}, {"iban", "DE00 1234"}}}});
  succeed("query.invoicePanel");
  succeed("query.invoicePanel", {{"entryIds", {manual}}});
  succeed("query.workspaceInvoicing");
  succeed("query.workspaceInvoicing", {{"projectId", web}, {"rateDraft", "95,5"}});
  // The preview invoice object is passed whole to invoicePdf together with its id.
  const Json preview =
      succeed("core.previewInvoice", {{"projectId", web}, {"entryIds", {manual}}})["invoice"];
  succeed("query.invoicePdf", {{"invoiceId", preview["id"]}, {"preview", preview}});
  // Called canceled because the delete below cancels it; the invoice itself stays and is used
  // later for documents, mail and e-invoices.
  const std::string canceled = succeed("core.createInvoice", {{"projectId", web}})["invoice"]["id"];
  succeed("query.invoiceDocument", {{"invoiceId", canceled}});
  refuse("query.invoiceDocument", {{"invoiceId", "missing"}}, "invoiceNotFound");
  succeed("query.invoicePdf", {{"invoiceId", canceled}, {"download", true}});
  refuse("query.invoicePdf", {{"invoiceId", "missing"}}, "invoiceNotFound");
  // Deleting cancels the invoice; the second delete of the same id is refused as already canceled,
  // and an unknown id as not found.
  succeed("core.deleteInvoice", {{"invoiceId", canceled}});
  refuse("core.deleteInvoice", {{"invoiceId", canceled}}, "invoiceAlreadyCanceled");
  refuse("core.deleteInvoice", {{"invoiceId", "missing"}}, "invoiceNotFound");
  // With the first invoice canceled, the same entries can be invoiced again.
  const std::string latest = succeed("core.createInvoice", {{"projectId", web}})["invoice"]["id"];
  // showId with limit 1 and currentId are the two argument forms of the overview.
  succeed("query.invoiceOverview", {{"showId", canceled}, {"limit", 1}});
  succeed("query.invoiceOverview", {{"currentId", latest}});
  // Payments: the new invoice is not due yet, so no reminder; paid and open again leaves it deletable.
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.dunning"}, {"enabled", true}});
  // Dunning queries are only asked after the dunning plugin is switched on just above.
  succeed("query.dunning", {{"invoiceId", latest}, {"level", 2}, {"offset", 0}, {"limit", 10}});
  succeed("query.dunningCustomers");
  // The new invoice is not due, so letter text, recording and the letter PDF at level 1 are all
  // refused alike.
  refuse("query.dunningLetterText", {{"invoiceId", latest}, {"level", 1}}, "reminderNotPossible");
  refuse("core.dunningRecordReminder", {{"invoiceId", latest}, {"level", 1}}, "reminderNotPossible");
  refuse("core.dunningLetterPdf", {{"invoiceId", latest}, {"level", 1}}, "reminderNotPossible");
  // An unknown invoice id is refused before any reminder check.
  refuse("core.dunningEmail", {{"invoiceId", "missing"}, {"level", 1}}, "invoiceNotFound");
  succeed("core.dunningSaveSettings", {{"settings", {{"gracePeriodDays", 3}}}});
  // Marked paid here and open again further down, so the revenue and statistics queries in between
  // see a paid invoice.
  succeed("core.dunningSetPaid", {{"invoiceId", latest}, {"paid", true}});
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.smallBusiness"}, {"enabled", true}});
  succeed("query.revenueWidget");
  succeed("query.revenueGauge");
  succeed("query.statistics",
          {{"filter",
            {{"period", "all"}, {"trendMode", "revenue"}, {"expanded", Json::array({"projectsByTime"})}}}});
  // A null filter is the second argument form of the statistics query.
  succeed("query.statistics", {{"filter", nullptr}});
  succeed("core.dunningSetPaid", {{"invoiceId", latest}, {"paid", false}});
  // Discarding latest with confirmedUnused true succeeds while it is open again.
  succeed("core.discardInvoice", {{"invoiceId", latest}, {"confirmedUnused", true}});
  // Once marked sent, the canceled invoice is refused for discarding.
  succeed("core.markInvoiceSent", {{"invoiceId", canceled}});
  refuse("core.discardInvoice", {{"invoiceId", canceled}, {"confirmedUnused", true}},
         "invoiceNotDiscardable");
  succeed("query.timesheet", {{"filter", {{"period", "all"}, {"search", "edit"}}}, {"limit", 1}});
  // A null filter with an offset is the timesheet's second argument form.
  succeed("query.timesheet", {{"filter", nullptr}, {"offset", 1}});
  succeed("query.timesheetFilter", {{"filter", {{"projectId", web}}}, {"batchProjectId", web}});
  succeed("query.timesheetSelectable", {{"filter", {{"period", "all"}}}});
  // anchorId and entryId name two ends of a selection among the selectable entries.
  succeed("query.timesheetSelectable",
          {{"filter", {{"period", "all"}}}, {"anchorId", manual}, {"entryId", first}});
  succeed("query.timesheetCsv", {{"filter", {{"period", "all"}}}});
  succeed("query.evaluationRange", {{"anchorId", manual}, {"entryId", second}});
  succeed("query.evaluationSelection", {{"entryIds", {manual, second}}});
  // entryIds must be an array; the string "all" is refused, as it is for entryTagSlots and
  // batchDeleteEntries below.
  refuse("query.evaluationSelection", {{"entryIds", "all"}}, "invalidEntryIds");
  // The calendar: its views, a drag's decision, the remembered preferences and the context menu's changes.
  succeed("query.calendarWeek",
          {{"view", "week"}, {"date", "2026-01-01"}, {"filter", Json::object()}, {"targets", {manual}}});
  succeed("query.calendarWeek",
          {{"view", "day"}, {"date", "2026-01-01"}, {"filter", nullptr}, {"brushProjectId", web}});
  // "someday" is not a date and is refused; the same date field in the dd.mm.yyyy form is refused
  // further down.
  refuse("query.calendarWeek", {{"view", "week"}, {"date", "someday"}, {"filter", nullptr}}, "invalidDate");
  succeed("query.calendarYear", {{"year", 2026}, {"filter", {{"projectId", web}}}});
  succeed("query.calendarDayDetails", {{"date", "2026-01-01"}, {"filter", Json::object()}});
  succeed("query.calendarChoices");
  // The dragged item spans itemEnd minus itemStart, 3'600'000 ms, one hour; currentMinute is
  // fractional to cover a non-integer pointer position.
  const Json drag{{"action", "move"},
                  {"kind", "entry"},
                  {"itemStart", 1'767'225'600'000},
                  {"itemEnd", 1'767'229'200'000},
                  {"anchorDate", "2026-01-01"},
                  {"anchorMinute", 60},
                  {"currentDate", "2026-01-02"},
                  {"currentMinute", 90.5},
                  {"distancePx", 30}};
  succeed("query.calendarDrag", drag);
  // A copy of the drag with an unknown action is refused as invalidDrag.
  Json flying = drag;
  flying["action"] = "fly";
  refuse("query.calendarDrag", flying, "invalidDrag");
  succeed("query.calendarPreferences");
  succeed("core.saveCalendarPreferences",
          {{"view", "year"}, {"filter", {{"projectId", web}}}, {"brushProjectId", web}});
  succeed("query.calendarFitCandidates", {{"entryId", manual}, {"filter", Json::object()}});
  succeed("core.calendarDraw", {{"kind", "entry"},
                                {"startTime", 1'767'240'000'000},
                                {"endTime", 1'767'240'900'000},
                                {"brushProjectId", web},
                                {"filter", Json::object()}});
  // The manual entry is duplicated onto the next day.
  succeed("core.calendarDuplicate", {{"entryId", manual}, {"day", "next"}});
  // No plugin of this build syncs the calendar.
  succeed("query.calendarSync", {{"view", "week"}, {"date", "2026-01-01"}});
  refuse("core.calendarSyncPush", {{"view", "day"}, {"date", "2026-01-01"}, {"filter", Json::object()}},
         "noCalendarSync");
  // The project is set to web, the one the entry already belongs to.
  succeed("core.calendarChangeProject", {{"entryId", manual}, {"projectId", web}});
  // The calendar's modes: without a plugin that offers one, time tracking is the only mode, and what a
  // plugin's mode would be asked is refused.
  succeed("core.saveCalendarPreferences", {{"mode", "tallyhour.gone:mode"}, {"background", false}});
  succeed("query.calendarModes");
  succeed("query.calendarBackground", {{"view", "week"}, {"date", "2026-01-01"}});
  refuse("query.calendarBackground", {{"view", "week"}, {"date", "01.01.2026"}}, "invalidDate");
  // The same mode id stored in the preferences above; every mode command below is refused for it.
  const std::string mode = "tallyhour.gone:mode";
  refuse("query.calendarMode",
         {{"mode", mode}, {"view", "week"}, {"date", "2026-01-01"}, {"filter", nullptr}},
         "calendarModeNotFound");
  // One item shape is shared by the menu, open, change and select calls; change adds new times and
  // select adds an entryId.
  const Json item{
      {"mode", mode}, {"itemId", "a"}, {"itemStart", 1'767'225'600'000}, {"itemEnd", 1'767'229'200'000}};
  refuse("query.calendarModeMenu", item, "calendarModeNotFound");
  refuse("core.calendarModeOpen", item, "calendarModeNotFound");
  Json change = item;
  change.update({{"startTime", 1'767'229'200'000}, {"endTime", 1'767'232'800'000}});
  refuse("core.calendarModeChange", change, "calendarModeNotFound");
  Json select = item;
  select["entryId"] = "delete";
  refuse("core.calendarModeMenuSelect", select, "calendarModeNotFound");
  refuse("core.calendarModeCreate",
         {{"mode", mode}, {"startTime", 1'767'229'200'000}, {"endTime", 1'767'232'800'000}},
         "calendarModeNotFound");
  refuse("core.calendarModeFilter", {{"mode", mode}, {"filterId", "work"}, {"visible", true}},
         "calendarModeNotFound");
  refuse("core.calendarModeToolbar",
         {{"mode", mode}, {"view", "day"}, {"date", "2026-01-01"}, {"actionId", "read"}},
         "calendarModeNotFound");
  refuse("core.calendarModeSync", {{"mode", mode}}, "calendarModeNotFound");
  // Tags (the tagging is on by default): a tag made and changed, an entry tagged, the filter set and
  // taken away, the tag archived.
  refuse("core.createTag", {{"name", " "}}, "name-required");
  succeed("core.createTag", {{"name", "Client"}});
  // The new tag's id is found by search; at() throws if rows is empty, so the test fails there
  // instead of reading past the end.
  const std::string tagId =
      succeed("query.tagManager", {{"search", "cli"}, {"sort", "usage"}, {"unusedOnly", false}})
          .at("rows")
          .at(0)
          .at("id");
  succeed("core.renameTag", {{"tagId", tagId}, {"name", "Customer"}});
  succeed("core.recolourTag", {{"tagId", tagId}, {"hue", 30}});
  succeed("core.addTemplateTags", {{"templateIds", {"open", "done"}}});
  // Tagging with an unknown tag id is refused before the real tag is set on the first entry.
  refuse("core.setEntryTag", {{"entryIds", {first}}, {"tagId", "missing"}, {"on", true}}, "unknown-tag");
  succeed("core.setEntryTag", {{"entryIds", {first}}, {"tagId", tagId}, {"on", true}});
  refuse("query.entryTagSlots", {{"entryIds", "all"}}, "invalidEntryIds");
  // The tag was renamed, so the first entry's slot reads Customer.
  EXPECT_EQ(succeed("query.entryTagSlots", {{"entryIds", {first}}}).at("entries").at(0).at("label"),
            "Customer");
  succeed("query.entryTagMenu", {{"entryIds", {first, second}}});
  succeed("core.toggleFilterTag", {{"tagId", tagId}});
  // Toggling the tag into the filter gives exactly one chip; the filter is then cleared twice by
  // different commands.
  EXPECT_EQ(succeed("query.tagFilterBar").at("chips").size(), 1U);
  succeed("core.setTagFilter", {{"tagIds", Json::array()}});
  succeed("core.resetTagFilter");
  succeed("core.removeEntryTags", {{"entryIds", {first}}});
  succeed("core.archiveTag", {{"tagId", tagId}, {"archived", true}});
  succeed("core.openTagManager");
  // A batch with one unknown id among known ones still succeeds.
  succeed("core.batchUpdateEntries", {{"entryIds", {first, "missing"}}, {"patch", {{"billable", false}}}});
  refuse("core.batchDeleteEntries", {{"entryIds", "everything"}}, "invalidEntryIds");
  // The first entry is deleted alone, then the second and the manual entry in one batch, leaving
  // the entries table without these three.
  succeed("core.deleteEntry", {{"entryId", first}});
  succeed("core.batchDeleteEntries", {{"entryIds", {second, manual}}});
  // Daily from 2026-01-01 12:00 UTC for an hour.
  const std::string lunch = succeed("core.addBlockedArea", {{"area",
                                                             {{"startTime", 1'767'268'800'000},
                                                              {"durationMs", 3'600'000},
                                                              {"label", "Lunch"},
                                                              {"repeat", {{"freq", "daily"}}}}}})["id"];
  // Starts 1'800'000 ms, half an hour, before the lunch area and lasts an hour, so it overlaps the
  // first occurrence and is refused.
  refuse("core.addEntry",
         {{"projectId", web}, {"startTime", 1'767'267'000'000}, {"durationMs", 3'600'000}, {"note", ""}},
         "entryOnBlockedArea");
  succeed("query.blockedAreas");
  succeed("query.blockedAreaDraft", {{"draft", {{"areaId", lunch}}}, {"change", "open"}});
  succeed("core.updateBlockedArea", {{"areaId", lunch}, {"changes", {{"label", "Break"}}}});
  succeed("core.setBlockedAreaLocked", {{"areaId", lunch}, {"locked", true}});
  // A locked area cannot be deleted; it is unlocked at once so the occurrence changes and the
  // final delete go through.
  refuse("core.deleteBlockedArea", {{"areaId", lunch}}, "blockedAreaLocked");
  succeed("core.setBlockedAreaLocked", {{"areaId", lunch}, {"locked", false}});
  // One occurrence changed, the series moved from a later date, and one occurrence deleted before
  // the area itself.
  succeed("core.changeBlockedOccurrence", {{"areaId", lunch},
                                           {"date", "2026-01-02"},
                                           {"startTime", 1'767'362'400'000},
                                           {"durationMs", 1'800'000}});
  succeed("core.moveBlockedSeries", {{"areaId", lunch},
                                     {"date", "2026-01-03"},
                                     {"startTime", 1'767'528'000'000},
                                     {"durationMs", 3'600'000}});
  succeed("core.deleteBlockedOccurrence", {{"areaId", lunch}, {"date", "2026-01-06"}});
  succeed("core.deleteBlockedArea", {{"areaId", lunch}});
  // Outside a WebDriver session the clock stays the system's.
  refuse("automation.setNow", {{"now", 0}}, "automation-only");

  // Plugins: an unknown one cannot be switched or run; the notes answer only while switched on.
  succeed("query.pluginSettings");
  succeed("query.pluginContributions");
  // An unknown plugin is refused for switching, and its action for running, with different codes.
  refuse("core.switchPlugin", {{"pluginId", "tallyhour.none"}, {"enabled", true}}, "pluginNotFound");
  refuse("core.runPluginAction", {{"pluginId", "tallyhour.none"}, {"actionId", "open"}},
         "headerActionNotFound");
  // The page's answers to what plugins wait for: a drawing nobody waits for, a compose not pending.
  succeed("core.pluginUiFlushed", {{"id", 99}});
  // The compose id here is not pending; the reply is still checked against its declaration.
  succeed("core.abandonCompose", {{"composeId", "compose-0-1"}});
  succeed("query.pluginLink", {{"fragment", "#team-join=abc"}});
  succeed("query.pluginLink", {{"fragment", "#/nothing"}});
  succeed("query.settingsSearch", {{"query", "iban"}});
  // The notes plugin is still off, so creating a note is refused until it is switched on below.
  refuse("core.createNote", Json::object(), "pluginDisabled");
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.notes"}, {"enabled", true}});
  // createNote is called without arguments; at("id") throws if the reply lacks an id.
  const std::string noteId = succeed("core.createNote").at("id");
  succeed("core.updateNote",
          {{"noteId", noteId}, {"title", "Plan"}, {"body", "- [ ] call"}, {"projectId", web}});
  succeed("query.notes", {{"draft", {{"id", noteId}, {"title", "Plan"}, {"body", "- [ ] call"}}}});
  succeed("query.note", {{"noteId", noteId}});
  succeed("query.noteMarkup", {{"body", "- [ ] call [site](https://example.com)"}});
  succeed("query.noteSearch", {{"query", "plan"}});
  EXPECT_EQ(succeed("query.noteTaskToggled", {{"body", "- [ ] call"}, {"line", 0}}), "- [x] call");
  // An unknown notes view is refused; preview is accepted.
  refuse("core.setNotesView", {{"view", "sideways"}}, "invalidNotesView");
  succeed("core.setNotesView", {{"view", "preview"}});
  // closeNote answers false here, and the reply is compared as a JSON boolean.
  EXPECT_EQ(succeed("core.closeNote", {{"noteId", noteId}}), false);
  succeed("core.deleteNote", {{"noteId", noteId}});

  // Expenses: a refused amount in the refusal shape, one added, listed and deleted.
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.expenses"}, {"enabled", true}});
  Json expense = {{"date", "2026-01-05"}, {"projectId", web}, {"description", "Train"},
                  {"amount", "abc"},      {"quantity", "3"},  {"refundable", true}};
  // An amount of "abc" is refused with INVALID_AMOUNT; the same expense with "12,90" then
  // succeeds.
  refuse("core.addExpense", expense, "INVALID_AMOUNT");
  expense["amount"] = "12,90";
  succeed("core.addExpense", expense);
  const Json expenses = succeed("query.expenses", {{"period", "all"}, {"selection", "project:" + web}});
  // ASSERT so the index 1 below is never read when fewer lines come back.
  ASSERT_EQ(expenses.at("lines").size(), 2U);
  // The id is taken from the second line's expense; the delete answers true.
  EXPECT_EQ(succeed("core.deleteExpense", {{"expenseId", expenses["lines"][1]["expense"]["id"]}}), true);

  // Day reconstruction: a day filled through its editor, gaps, batch drafts, breaks and the profile.
  const std::string day = "2031-03-03";
  // The day panel is opened before any reconstruction query.
  succeed("core.dayPanelOpened");
  // February 30 is refused as invalidDate.
  refuse("query.dayReconstruct", {{"date", "2026-02-30"}}, "invalidDate");
  // Two saves, 09:00 to 10:00 and 11:00 to 12:00, leave a gap from 10:00 to 11:00 for the gap
  // calls below.
  for (const auto& [from, to] : {std::pair{"09:00", "10:00"}, std::pair{"11:00", "12:00"}})
    succeed("core.daySaveEntry", {{"date", day},
                                  {"entryId", ""},
                                  {"start", from},
                                  {"end", to},
                                  {"projectId", web},
                                  {"activityId", ""},
                                  {"note", ""},
                                  {"moveFollowing", false}});
  // Reads the day view and returns start and end of its first gap item; without one it records a
  // failure and returns zeros, so the session goes on.
  const auto firstGap = [&] {
    const Json view = succeed("query.dayReconstruct", {{"date", day}});
    for (const auto& item : view.at("items"))
      if (item.at("type") == "gap")
        return std::pair{item.at("start").get<std::int64_t>(), item.at("end").get<std::int64_t>()};
    ADD_FAILURE() << "the day has no gap";
    return std::pair<std::int64_t, std::int64_t>{};
  };
  // Structured bindings that are not const, so std::tie below can overwrite them with the gap
  // found after the batch.
  auto [gapStart, gapEnd] = firstGap();
  succeed("query.dayEditor", {{"date", day}, {"kind", "gap"}, {"start", gapStart}, {"end", gapEnd}});
  // Durations asked for the same 10:00 to 11:00 span as the gap.
  succeed("query.dayDurations", {{"date", day}, {"start", "10:00"}, {"end", "11:00"}});
  succeed("core.dayBatchGenerate", {{"date", day}});
  // at(0) throws if generating made no draft, failing the test at this line.
  const std::string draftId = succeed("query.dayBatch", {{"date", day}}).at("drafts").at(0).at("id");
  succeed("core.dayBatchDecide", {{"date", day}, {"draftId", draftId}, {"decision", "selected"}});
  // The selected draft is narrowed to 10:00 to 10:30 before it is created.
  succeed("core.dayBatchSaveDraft", {{"date", day},
                                     {"draftId", draftId},
                                     {"start", "10:00"},
                                     {"end", "10:30"},
                                     {"projectId", web},
                                     {"activityId", ""},
                                     {"note", ""}});
  succeed("core.dayBatchCreate", {{"date", day}});
  // The batch filled part of the gap, so the gap is read again before filling it.
  std::tie(gapStart, gapEnd) = firstGap();
  const Json filled =
      succeed("core.dayFillGap",
              {{"date", day}, {"start", gapStart}, {"end", gapEnd}, {"projectId", web}, {"activityId", ""}});
  // The fill's undo token is passed back to undo it, leaving the gap for the gap actions.
  succeed("core.dayUndo", {{"token", filled.at("undo")}});
  // Three actions on the same gap in this order: left empty, restored, then marked as a break.
  for (const char* action : {"leaveEmpty", "restoreEmpty", "markBreak"})
    succeed("core.dayGapAction", {{"date", day}, {"action", action}, {"start", gapStart}, {"end", gapEnd}});
  // The break from 10:30 to 11:00 is shortened to end at 10:45 and relabelled, then removed by its
  // new span.
  succeed("core.daySaveBreak", {{"date", day},
                                {"formerStart", "10:30"},
                                {"formerEnd", "11:00"},
                                {"start", "10:30"},
                                {"end", "10:45"},
                                {"label", "Walk"}});
  succeed("core.dayRemoveBreak", {{"date", day}, {"start", "10:30"}, {"end", "10:45"}});
  // at(0) throws if the day has no merge group; its entry ids are merged and the first one shown
  // in the calendar.
  const Json merged = succeed("query.dayReconstruct", {{"date", day}}).at("mergeGroups").at(0).at("entryIds");
  succeed("core.dayMerge", {{"date", day}, {"entryIds", merged}});
  succeed("core.dayShowInCalendar", {{"entryId", merged.at(0)}});
  succeed("core.dayUndoLastCreated");
  // A profile with only Monday active, 08:00 to 17:00 and no breaks.
  const Json monday = {
      {"mon", {{"active", true}, {"start", "08:00"}, {"end", "17:00"}, {"breaks", Json::array()}}}};
  succeed("query.dayProfile");
  succeed("query.dayProfile", {{"profile", monday}});
  // Start after end on Monday is refused as profileInvalid, while the same day with start before
  // end is saved.
  refuse("core.daySaveProfile",
         {{"profile", {{"mon", {{"active", true}, {"start", "17:00"}, {"end", "08:00"}}}}}},
         "profileInvalid");
  succeed("core.daySaveProfile", {{"profile", monday}});
  succeed("query.dayOverride", {{"date", day}});
  // The override only changes the day's end; dayUseProfile then goes back to the profile.
  succeed("core.daySaveOverride", {{"date", day}, {"dayOverride", {{"end", "16:00"}}}});
  succeed("core.dayUseProfile", {{"date", day}});

  // E-invoices: the export view of the canceled invoice, addresses stored or refused, its incomplete
  // XRechnung refused, and received files read on a worker.
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.e-invoice"}, {"enabled", true}});
  // With no id given, the export view selects the canceled invoice.
  const Json eInvoices = succeed("query.eInvoiceExport");
  EXPECT_EQ(eInvoices.at("selectedId"), canceled);
  succeed("query.eInvoiceExport", {{"invoiceId", canceled}});
  succeed("core.saveEInvoiceAddress", {{"party", "seller"}, {"address", {{"city", "Berlin"}}}});
  // A buyer address with no customer is refused, while the seller address is stored.
  refuse("core.saveEInvoiceAddress", {{"party", "buyer"}, {"address", Json::object()}}, "customerRequired");
  // The canceled invoice lacks data for the export and is refused; an unknown id is refused as not
  // found.
  refuse("core.downloadEInvoice", {{"invoiceId", canceled}}, "eInvoiceIncomplete");
  refuse("core.downloadEInvoice", {{"invoiceId", "missing"}}, "invoiceNotFound");
  // An Invoice root reads as ubl; an Order root comes back as a successful reply carrying an error
  // field, not as a refusal.
  EXPECT_EQ(succeed("query.readEInvoice", {{"content", "<Invoice><ID>R-1</ID></Invoice>"}})["format"], "ubl");
  EXPECT_EQ(succeed("query.readEInvoice", {{"content", "<Order/>"}})["error"], "UNSUPPORTED_ROOT");
  // Mail: refused while off or not set up; set up with a session password, the views, an invoice's
  // request with its PDF, a test sending reported back, a compose that is not pending.
  refuse("query.mailPanel", Json::object(), "pluginDisabled");
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.mail"}, {"enabled", true}});
  succeed("core.mailViewOpened");
  // With the plugin on but nothing saved, the verify request is refused as mailBlocked.
  refuse("query.mailVerifyRequest", Json::object(), "mailBlocked");
  succeed("query.mailSettings");
  const Json mailForm = {
      {"smtpHost", "mail.example.org"}, {"smtpPort", 587},   {"smtpSecurity", "starttls"},
      {"smtpUser", "max@example.org"},  {"fromName", "Max"}, {"fromAddress", "max@example.org"}};
  succeed("query.mailSettingsCheck", {{"form", mailForm}});
  // persistent false with a password; the verify request right after carries that password back.
  succeed("core.saveMailSettings",
          {{"form", mailForm}, {"password", "pw"}, {"persistent", false}, {"notice", true}});
  EXPECT_EQ(succeed("query.mailVerifyRequest")["smtp"]["password"], "pw");
  succeed("query.mailTestRequest");
  EXPECT_EQ(succeed("query.mailPanel", {{"invoiceId", canceled}})["selectedId"], canceled);
  succeed("query.mailDraft",
          {{"to", "a@x.de"}, {"subject", "S"}, {"text", ""}, {"invoiceId", canceled}, {"pdf", true}});
  // The attachments of this request are passed back in the outcome below.
  const Json mailed =
      succeed("query.mailInvoiceRequest",
              {{"invoiceId", canceled}, {"to", "a@x.de"}, {"subject", "S"}, {"text", ""}, {"pdf", true}});
  succeed("core.mailInvoiceOutcome", {{"invoiceId", canceled},
                                      {"to", "a@x.de"},
                                      {"subject", "S"},
                                      {"text", ""},
                                      {"attachments", mailed["attachments"]},
                                      {"outcome", {{"sent", true}, {"mock", true}}}});
  // A failure outcome is refused with its own error as the refusal code.
  refuse("core.mailInvoiceOutcome",
         {{"invoiceId", canceled},
          {"to", "a@x.de"},
          {"subject", "S"},
          {"text", ""},
          {"attachments", Json::array()},
          {"outcome", {{"failure", {{"error", "authFailed"}}}}}},
         "authFailed");

  // Git activity: a repository added and saved with the settings; there is no proposal to edit yet.
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.git-activity"}, {"enabled", true}});
  const Json gitSettings = succeed("query.gitSettings");
  // The form from the settings reply is extended with one path and reused for the form check and
  // the save.
  const Json gitForm = succeed("query.gitNewRepositories",
                               {{"form", gitSettings["form"]}, {"paths", Json::array({"/src/app"})}})["form"];
  succeed("query.gitSettingsForm", {{"form", gitForm}});
  // After saving, the form holds exactly the one repository added.
  EXPECT_EQ(succeed("core.gitSaveSettings", {{"form", gitForm}})["form"]["repositories"].size(), 1u);
  // No draft exists for this id, so the reply is null; saving or rejecting it is refused as
  // draftMissing.
  EXPECT_TRUE(succeed("query.gitDraft", {{"draftId", "git:none"}}).is_null());
  refuse("core.gitSaveDraft",
         {{"draftId", "git:none"},
          {"form", {{"date", "2026-03-17"}, {"start", "09:00"}, {"end", "10:00"}}},
          {"approve", false}},
         "draftMissing");
  refuse("core.gitRejectDraft", {{"draftId", "git:none"}}, "draftMissing");
  // Undo with an unknown token answers false.
  EXPECT_EQ(succeed("core.gitUndo", {{"token", 1}}), false);
  succeed("query.mailComposeView", {{"attachments", Json::array()}});
  succeed("query.mailComposeRequest", {{"to", "a@x.de"}, {"cc", ""}, {"subject", "S"}, {"text", ""}});
  // A result with sent false answers false for this compose id.
  EXPECT_EQ(succeed("core.mailComposeDone", {{"composeId", "compose-0-1"}, {"result", {{"sent", false}}}}),
            false);
  succeed("query.mailFailure", {{"failure", {{"error", "hostNotFound"}}}});
  succeed("core.forgetMailPassword");
  // Data quality: checked on a worker; a finding fixed, dismissed, restored, shown in the calendar.
  succeed("core.runConsistencyCheck");
  // The same arguments are used for each poll, with the default category and no severity filter.
  const Json uncheckedQuality = {
      {"category", "all"}, {"severity", ""}, {"showDismissed", false}, {"open", Json::object()}};
  Json quality = succeed("query.consistency", uncheckedQuality);
  // Polls for up to 60 seconds; each pass drains pending main loop work with runOne, sleeps 5 ms
  // and queries again in the for increment.
  for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !quality["checked"].get<bool>() && std::chrono::steady_clock::now() < deadline;
       quality = succeed("query.consistency", uncheckedQuality)) {
    // The worker's result is posted to the main loop, which turns between the page's calls.
    while (window.loop.runOne()) {
    }
    // A short sleep between passes so the poll does not spin while the worker is still busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // ASSERT so the finding calls below do not run against an unchecked result.
  ASSERT_EQ(quality["checked"], true);
  // The company still lacks its VAT id: a tip with a text field.
  succeed("query.consistency", {{"category", "company"},
                                {"severity", "tip"},
                                {"showDismissed", true},
                                {"open", {{"company.missing-vat-id", 5}}}});
  // The finding id is the check's code and its subject joined by a colon, as used by the fix,
  // dismiss and calendar calls.
  const std::string qualityFinding = "company.missing-vat-id:company";
  // A blank value is not a valid fix; DE123 is applied at the end.
  EXPECT_EQ(succeed("query.consistencyFixValid", {{"findingId", qualityFinding}, {"value", " "}}), false);
  refuse("core.applyConsistencyFix", {{"findingId", "entry.no-activity:none"}, {"value", "x"}},
         "findingNotFound");
  // One finding dismissed and one restored; the replies are the counts.
  EXPECT_EQ(succeed("core.dismissConsistencyFindings", {{"findingId", qualityFinding}}), 1);
  EXPECT_EQ(succeed("core.restoreConsistencyFindings"), 1);
  // This finding is refused for the calendar with findingNotFound, though it exists for the other
  // calls.
  refuse("core.showConsistencyInCalendar", {{"findingId", qualityFinding}}, "findingNotFound");
  succeed("core.setConsistencySettings", {{"notifyOnStartup", false}, {"overlapScope", "project"}});
  succeed("core.applyConsistencyFix", {{"findingId", qualityFinding}, {"value", "DE123"}});

  // Calendar import: a file chosen in the dialog, read on a worker, previewed and imported; the
  // same file again holds nothing but duplicates.
  const auto calendarFile = data.path() / "calendar_week02_2026.csv";
  // The ofstream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read; the two data rows give the one preview error expected below.
  std::ofstream(calendarFile) << "Date,Day,Title,Organizer/Location,Start Time,End Time,Status,Notes\n"
                                 "2026-01-05,Monday,Standup,,09:00,09:15,Confirmed,\n"
                                 "2026-01-05,Monday,Late,,23:00,00:30,Confirmed,\n";
  // The dialog stub answers the chooser below with this path.
  window.window.file = calendarFile.string();
  // Chooses the file through the dialog, starts reading it, then polls the import view until
  // reading is false or 60 seconds pass, draining the main loop between polls.
  const auto readCalendarFile = [&] {
    const std::string path = succeed("dialog.chooseFile", {{"options", {{"title", "Calendar"}}}});
    succeed("core.readCalendarImportFile", {{"path", path}});
    Json view = succeed("query.calendarImport", {{"page", 0}});
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         view["reading"].get<bool>() && std::chrono::steady_clock::now() < deadline;
         view = succeed("query.calendarImport", {{"page", 0}})) {
      while (window.loop.runOne()) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return view;
  };
  Json calendarImport = readCalendarFile();
  // ASSERT, since the error count, target and selection below need the preview step.
  ASSERT_EQ(calendarImport["step"], "preview");
  EXPECT_EQ(calendarImport["preview"]["errors"].size(), 1U);
  succeed("core.setCalendarImportTarget", {{"projectId", web}, {"activityId", ""}});
  // Record 7 is not in the file and is refused; selecting without a record selects all events.
  refuse("core.selectCalendarImportEvents", {{"record", 7}, {"selected", true}}, "eventNotFound");
  succeed("core.selectCalendarImportEvents", {{"selected", true}});
  // One event is imported, and the view then moves to the done step.
  EXPECT_EQ(succeed("core.importCalendarEvents")["imported"], 1);
  EXPECT_EQ(succeed("query.calendarImport", {{"page", 0}})["step"], "done");
  succeed("core.resetCalendarImport");
  // The same file read again holds only what was just imported, so the preview cannot import.
  calendarImport = readCalendarFile();
  EXPECT_EQ(calendarImport["preview"]["canImport"], false);

  // The workspace has never been backed up: the reminder is due until dismissed for the day.
  EXPECT_EQ(succeed("query.backupReminder")["due"], true);
  succeed("core.dismissBackupReminder");
  EXPECT_EQ(succeed("query.backupReminder")["due"], false);

  // Backups: the folder, one stored into it, the history, a restore from it, and the folder let go.
  const auto backups = data.path() / "backups";
  // The folder exists before the dialog stub hands it out as the chosen backup folder.
  std::filesystem::create_directories(backups);
  window.window.folder = backups.string();
  // Downloads go to a folder inside the temporary data folder.
  window.window.downloads = data.path() / "downloads";
  succeed("core.chooseBackupFolder");
  succeed("query.backupSettings");
  succeed("core.beginBackup", {{"destination", "folder"}});
  // A restore while a backup has begun is refused as backup-busy; the backup is then made and
  // finished.
  refuse("core.beginRestore", Json::object(), "backup-busy");
  succeed("core.makeBackup");
  succeed("core.finishBackup");
  // The history lists the backup just stored; at(0) throws if it is empty.
  const Json history = succeed("query.backupHistory", {{"folder", backups.string()}});
  succeed("core.beginRestore");
  succeed("core.openRestore", {{"fileName", history.at(0).at("fileName")}});
  // The plain backup needs no password, but unlock is still called before prepare and apply.
  succeed("core.unlockRestore", {{"password", "not needed for a plain backup"}});
  succeed("core.prepareRestore", {{"mode", "dataOnly"}});
  succeed("core.applyRestore");
  succeed("core.endRestore");
  // Adopting credentials after the restore ended is refused as backup-not-started.
  refuse("core.adoptBackupCredentials", {{"choice", "session"}}, "backup-not-started");
  succeed("core.deleteFolderBackup", {{"fileName", history.at(0).at("fileName")}});
  succeed("core.removeBackupFolder");

  // Calendar: an appointment from the editor, its series question, the settings, export and import.
  refuse("query.calendarSettings", Json::object(), "pluginDisabled");
  // Calendar settings are refused while off, then the calendar plugin is switched on.
  succeed("core.switchPlugin", {{"pluginId", "tallyhour.calendar"}, {"enabled", true}});
  // Start and end differ by 3'600'000 ms, one hour, for a new appointment; an unknown item id is
  // refused.
  succeed("query.appointmentEditor", {{"start", 1'767'600'000'000}, {"end", 1'767'603'600'000}});
  refuse("query.appointmentEditor", {{"itemId", "appt-missing"}}, "appointmentNotFound");
  const Json appointmentForm = {{"title", "Dentist"},   {"startDate", "2026-01-05"},
                                {"startTime", "09:00"}, {"endDate", "2026-01-05"},
                                {"endTime", "10:00"},   {"repeat", "weekly"}};
  // "soon" is not a date and is refused as invalidDateTime.
  refuse("core.saveAppointment", {{"itemId", ""}, {"form", {{"startDate", "soon"}}}, {"scope", ""}},
         "invalidDateTime");
  succeed("core.saveAppointment", {{"itemId", ""}, {"form", appointmentForm}, {"scope", ""}});
  refuse("core.deleteAppointment", {{"itemId", "appt-missing"}, {"scope", ""}}, "appointmentNotFound");
  succeed("core.saveCalendarSettings", {{"name", "Home"}, {"color", "teal"}});
  // After saving one appointment the settings report a count of 1.
  EXPECT_EQ(succeed("query.calendarSettings")["count"], 1);
  const Json exported = succeed("core.exportCalendar");
  // The limit sits between these two sizes: one byte more than the accepted size is refused as
  // fileTooLarge.
  refuse("query.calendarImportSize", {{"size", 52'428'801}}, "fileTooLarge");
  succeed("query.calendarImportSize", {{"size", 52'428'800}});
  // The exported file is read whole in binary mode and fed back in, so its one appointment is
  // reported as updated.
  std::ifstream exportedFile(exported.at("path").get<std::string>(), std::ios::binary);
  const std::string exportedText((std::istreambuf_iterator<char>(exportedFile)),
                                 std::istreambuf_iterator<char>());
  EXPECT_EQ(succeed("core.importCalendar", {{"content", exportedText}})["updated"], 1);
  // Text that is not a calendar is refused as invalidIcs.
  refuse("core.importCalendar", {{"content", "not a calendar"}}, "invalidIcs");

  // Teardown in order: activities and the app project go first, and web's customer link is cleared
  // before that customer is deleted.
  refuse("core.deleteCustomer", {{"customerId", "missing"}}, "customerNotFound");
  succeed("core.deleteActivity", {{"activityId", design}});
  succeed("core.removeUnusedProjectActivities");
  succeed("core.deleteProject", {{"projectId", app}});
  succeed("core.updateProject", {{"projectId", web}, {"changes", {{"customerId", nullptr}}}});
  succeed("core.deleteCustomer", {{"customerId", customer}});

  // Mismatched new and repeated passwords still give a draft reply; an unknown purpose is refused.
  succeed("query.passwordDraft",
          {{"purpose", "appPassword"}, {"current", ""}, {"next", "abc"}, {"repeat", "abd"}});
  refuse("query.passwordDraft", {{"purpose", "guess"}, {"current", ""}, {"next", ""}, {"repeat", ""}},
         "invalid-password-purpose");
  // After all data is deleted the store is back to uninitialised, so the main view is refused as
  // at the start.
  succeed("core.deleteAllData");
  refuse("query.mainView", Json::object(), "storage-not-initialized");
  refuse("security.prepare", {{"action", "shout"}, {"current", ""}, {"password", ""}},
         "invalid-security-action");
  // A password is prepared and applied, then the app is locked, so initialising is refused as
  // app-locked until the reset.
  succeed("security.prepare",
          {{"action", "setPassword"}, {"current", ""}, {"password", "a long enough password"}});
  succeed("security.apply");
  succeed("security.lock");
  refuse("storage.initialise", {{"limited", false}}, "app-locked");
  succeed("security.resetApp");

  // Collects every declared command with one of these prefixes that the session never called;
  // dialog commands are outside the list.
  std::vector<std::string> neverRun;
  for (const auto& [name, command] : checker.commands().items()) {
    // Only these prefixes are checked, so a declared command under any other prefix is not
    // required to run.
    const bool scripted = name.starts_with("core.") || name.starts_with("query.") ||
                          name.starts_with("storage.") || name.starts_with("security.") ||
                          name.starts_with("idle.") || name.starts_with("automation.");
    if (scripted && !called.contains(name))
      neverRun.push_back(name);
  }
  // An empty list is expected; a new declared command makes this fail until the session runs it.
  EXPECT_EQ(neverRun, std::vector<std::string>{}) << "declared commands the session never runs";
}

// The checker is what makes a drifting reply fail: a real reply passes, and each way of changing it
// without changing the declaration is caught at its path.
TEST_F(ScriptedSession, AReplyThatDriftsFromItsDeclarationFailsAtItsPath)
{
  // A fresh fixture: storage is initialised and one project added so real replies exist to alter.
  succeed("storage.initialise", {{"limited", false}});
  const Json project = succeed("core.addProject", {{"name", "Web"}});
  const Json view = succeed("query.mainView");
  // The unaltered reply must pass, so each mismatch below comes only from its alteration.
  ASSERT_EQ(checker.resultMismatch("core.addProject", project), std::nullopt);

  // Takes the reply by value, so each case alters its own copy; a discarded target erases the key
  // at the parent path, any other target replaces the value there.
  const auto changed = [](Json value, const Json::json_pointer& at, const Json& to) {
    if (to.is_discarded())
      value.at(at.parent_pointer()).erase(at.back());
    else
      value[at] = to;
    return value;
  };
  // A discarded value is the marker for "erase this key" in the changed helper.
  const Json removed(Json::value_t::discarded);
  // Each case pairs a command, its altered reply and the exact message expected, path included.
  const struct {
    const char* command;
    Json reply;
    const char* mismatch;
  } cases[] = {
      {"core.addProject", changed(project, Json::json_pointer("/colour"), "blue"), "$.colour: not declared"},
      {"core.addProject", changed(project, Json::json_pointer("/createdAt"), removed),
       "$.createdAt: missing"},
      {"core.addProject", changed(project, Json::json_pointer("/createdAt"), 1.5),
       "$.createdAt: expected integer, got 1.5"},
      {"core.addProject", changed(project, Json::json_pointer("/color"), "grey"),
       "$.color: \"grey\" is not one of "
       "[\"red\",\"orange\",\"yellow\",\"green\",\"teal\",\"blue\",\"purple\",\"pink\"]"},
      {"core.addProject", changed(project, Json::json_pointer("/managed"), false),
       "$.managed: expected true, got false"},
      {"query.mainView", changed(view, Json::json_pointer("/projects/0/project/name"), nullptr),
       "$.projects[0].project.name: expected string, got null"},
      {"query.mainView", changed(view, Json::json_pointer("/settings/liveHelp/mode"), removed),
       "$.settings.liveHelp.mode: missing"},
      {"query.mainView", changed(view, Json::json_pointer("/projects"), Json::object()),
       "$.projects: expected an array, got {}"},
  };
  // Each altered reply must give exactly its listed message; the dump shows the reply when one
  // does not.
  for (const auto& c : cases)
    EXPECT_EQ(checker.resultMismatch(c.command, c.reply), c.mismatch) << c.reply.dump();
}

} // namespace
} // namespace tallyhour::shell
