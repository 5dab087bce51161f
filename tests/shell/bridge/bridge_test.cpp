/*
 * Drives the command bridge the way the page does: a command name and JSON arguments go in, one
 * Reply comes out. The fixture wires an AppContext to a QueueLoop, a two-thread WorkerPool and a
 * RecordingWindow, then registers every command and starts the app. call() invokes a command and
 * turns the loop until the reply lands. The tests first cover the bridge's own refusals, which
 * carry code "bridge" and run nothing: unknown commands, unreadable calls, missing or mistyped
 * arguments, numbers out of range and over-long texts. They then cover what each command family
 * answers with: core refusals with translated messages, bare codes for backups, and error objects
 * for the mail and git connectors.
 */
#include "core/base/base64.hpp"
#include "shell/app/handlers.hpp"
#include "tests/shell/app_test_support.hpp"
#include "tests/shell/reply_checker.hpp"
#include "tests/shell/shell_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tallyhour::shell {
namespace {

namespace fs = std::filesystem;

using testing::QueueLoop;
using testing::RecordingWindow;

// The bridge's own rejection: it names the command and, where one is to blame, the argument.
Json rejected(std::string_view command, std::string_view message, std::string_view key = {})
{
  // The key member is added only when one is named, so unknown-command and unreadable-call cases
  // carry none.
  Json value{{"code", "bridge"}, {"message", message}, {"command", command}};
  if (!key.empty())
    value["key"] = key;
  return value;
}

class BridgeTest : public ::testing::Test {
protected:
  BridgeTest()
  {
    // Commands are registered before the app starts. EXPECT is used because a fatal ASSERT cannot
    // stop a constructor.
    registerCommands(bridge, app);
    EXPECT_TRUE(app.start(StartMode::normal).has_value());
  }

  // Invokes a command and returns its reply, turning the loop until it arrives.
  Reply call(std::string_view name, const Json& args)
  {
    std::optional<Reply> reply;
    // Counting answers catches a command that replies twice or not at all.
    int replies = 0;
    bridge.invoke(name, args, [&](Reply answer) {
      ++replies;
      reply = std::move(answer);
    });
    // Worker commands post their answer back to the loop. Up to 2000 turns, sleeping 1 ms whenever
    // the queue is empty, gives them about two seconds or more.
    for (int turns = 0; !reply && turns < 2000; ++turns) {
      if (!loop.runOne())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(replies, 1) << name;
    return reply.value_or(Reply::failure("no reply"));
  }

  // The host commands' replies are held to their declarations as the core's are.
  const testing::ReplyChecker declared = testing::ReplyChecker::load(
      std::filesystem::path(TALLYHOUR_GENERATED_DIR) / "shell/bridge/commands.merged.json");
  // Members are built in the order declared, so loop, pool, window and data exist before app and
  // bridge are constructed from them.
  QueueLoop loop;
  WorkerPool pool{2};
  RecordingWindow window;
  testing::TempDir data;
  AppContext app{data.path(), window, loop.poster(),
                 [this](std::function<void()> job) { pool.submit(std::move(job)); }};
  Bridge bridge{loop, pool};
};

TEST_F(BridgeTest, RejectsCallsItCannotRunAndRunsNothing)
{
  struct Case {
    const char* name;
    Json args;
    const char* message;
    const char* key;
  };
  // Command names are case sensitive, arguments must be an object, and a changes argument must be
  // an object, so an array or null is refused. Each refusal names the argument to blame.
  const Case cases[] = {
      {"core.addProject", Json::object(), "Command core.addProject: missing argument \"name\"", "name"},
      {"core.addProject", Json{{"name", 5}}, "Command core.addProject: argument \"name\" has the wrong type",
       "name"},
      {"core.moveProject", Json{{"projectId", "p"}, {"beforeProjectId", 1}},
       "Command core.moveProject: argument \"beforeProjectId\" has the wrong type", "beforeProjectId"},
      {"core.addCustomer", Json{{"name", "A"}, {"email", 1}},
       "Command core.addCustomer: argument \"email\" has the wrong type", "email"},
      {"core.updateProject", Json{{"projectId", "p"}, {"changes", Json::array({"name", "Web"})}},
       "Command core.updateProject: argument \"changes\" must be an object", "changes"},
      {"core.saveSettings", Json{{"changes", nullptr}},
       "Command core.saveSettings: argument \"changes\" must be an object", "changes"},
      {"core.addproject", Json{{"name", "Web"}}, "Unknown command: core.addproject", ""},
      {"backup_nonexistent", Json::object(), "Unknown command: backup_nonexistent", ""},
      {"core.addProject", Json::array({"Web"}), "Command core.addProject: the arguments must be an object",
       ""},
  };
  for (const auto& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.value, rejected(c.name, c.message, c.key)) << c.name;
  }
  // No project was added and no event was sent, so nothing ran.
  EXPECT_TRUE(app.store().state().projects.empty());
  EXPECT_TRUE(window.events.empty());
}

TEST_F(BridgeTest, CoreOperationsAnswerWithTheirResultOrTheTranslatedRefusal)
{
  // The name comes back trimmed.
  const Reply added = call("core.addProject", Json{{"name", " Web "}});
  ASSERT_TRUE(added.ok);
  EXPECT_EQ(added.value["name"], "Web");
  // The change, then the plugin hook it sends.
  ASSERT_EQ(window.events.size(), 2u);
  EXPECT_EQ(window.events[1].first, "hook");
  EXPECT_EQ(window.events[0].first, "changed");
  // Adding a project also changes selectedProjectId, and the first change is revision 1.
  EXPECT_EQ(window.events[0].second, (Json{{"revision", 1},
                                           {"keys", {"selectedProjectId", "projects"}},
                                           {"ids", {{"projects", {added.value["id"]}}}}}));

  const Reply refused = call("core.selectProject", Json{{"projectId", "missing"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value,
            (Json{{"code", "projectNotFound"}, {"message", "Das Projekt wurde nicht gefunden."}}))
      << "German is the default language";

  ASSERT_TRUE(call("core.setLanguage", Json{{"language", "en"}}).ok);
  EXPECT_EQ(call("core.addProject", Json{{"name", ""}}).value["message"], "Please enter a project name.");
  // An invalid language is refused with an empty message and the rejected value alongside.
  EXPECT_EQ(call("core.setLanguage", Json{{"language", "xx"}}).value,
            (Json{{"code", "invalidLanguage"}, {"message", ""}, {"language", "xx"}}));

  const Reply view = call("query.mainView", Json::object());
  ASSERT_TRUE(view.ok);
  EXPECT_EQ(view.value["projects"].size(), 1u);
  EXPECT_EQ(view.value["capabilities"]["ownMasterData"], true);
  // Optional arguments may be left out or null.
  EXPECT_TRUE(call("core.addCustomer", Json{{"name", "ACME"}, {"address", nullptr}}).ok);
}

TEST_F(BridgeTest, NumbersNoArgumentTypeCanHoldAreRejectedAndRunNothing)
{
  const std::string web = call("core.addProject", Json{{"name", "Web"}}).value["id"];
  // started is kept to stop the timer at an exact offset later.
  const std::int64_t started = call("core.startTimer", Json{{"note", ""}}).value["startedAt"];
  const Json nan = std::numeric_limits<double>::quiet_NaN();
  const Json infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Json args;
    const char* key;
    const char* problem;
  };
  // Times must be finite and within 8.64e15 ms either way, the range a JavaScript Date holds.
  // Integer arguments must be whole and fit a signed 64-bit value, so 2^63, the unsigned maximum,
  // 1e300 and 2026.5 are refused. A NaN is refused for a number too. -2^63, the smallest such
  // value, is accepted and reaches the command.
  const Case cases[] = {
      {"core.stopTimer", Json{{"stoppedAt", 1e300}}, "stoppedAt", "is not a time"},
      {"core.stopTimer", Json{{"stoppedAt", -1e300}}, "stoppedAt", "is not a time"},
      {"core.stopTimer", Json{{"stoppedAt", nan}}, "stoppedAt", "is not a time"},
      {"core.stopTimer", Json{{"stoppedAt", infinity}}, "stoppedAt", "is not a time"},
      // Just past the dates a page can name.
      {"core.stopTimer", Json{{"stoppedAt", 8.64e15 + 1}}, "stoppedAt", "is not a time"},
      {"core.addEntry", Json{{"projectId", web}, {"startTime", 1e300}, {"durationMs", 60'000}, {"note", ""}},
       "startTime", "is not a time"},
      {"core.addEntry", Json{{"projectId", web}, {"startTime", 0}, {"durationMs", -1e300}, {"note", ""}},
       "durationMs", "is not a time"},
      {"query.calendarYear", Json{{"year", 18'446'744'073'709'551'615u}, {"filter", Json::object()}}, "year",
       "has the wrong type"},
      {"query.calendarYear", Json{{"year", 1e300}, {"filter", Json::object()}}, "year", "has the wrong type"},
      {"query.calendarYear", Json{{"year", -9.3e18}, {"filter", Json::object()}}, "year",
       "has the wrong type"},
      {"query.calendarYear", Json{{"year", 2026.5}, {"filter", Json::object()}}, "year",
       "has the wrong type"},
      {"query.noteTaskToggled", Json{{"body", ""}, {"line", 0x1p63}}, "line", "has the wrong type"},
      {"query.calendarDrag",
       Json{{"action", "move"},
            {"kind", "entry"},
            {"itemStart", 0},
            {"itemEnd", 60'000},
            {"anchorDate", "2026-01-05"},
            {"anchorMinute", nan},
            {"currentDate", "2026-01-05"},
            {"currentMinute", 0},
            {"distancePx", 10}},
       "anchorMinute", "has the wrong type"},
  };
  for (const auto& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name << ' ' << c.args.dump();
    EXPECT_EQ(reply.value,
              rejected(c.name, "Command " + std::string(c.name) + ": argument \"" + c.key + "\" " + c.problem,
                       c.key))
        << c.args.dump();
  }
  // No entry was added, and the timer is still running, so none of the stop calls ran.
  EXPECT_TRUE(app.store().state().entries.empty());
  ASSERT_TRUE(app.store().state().activeTimer.has_value());

  // The largest numbers each type holds still pass, and a time keeps its whole milliseconds.
  EXPECT_TRUE(call("query.calendarYear", Json{{"year", -0x1p63}, {"filter", Json::object()}}).value["code"] ==
              "invalidDate");
  // started is in whole milliseconds, so started plus 60000.75 stops 60000.75 ms later. Dropping
  // the fraction gives a duration of 60000.
  const Reply stopped = call("core.stopTimer", Json{{"stoppedAt", static_cast<double>(started) + 60'000.75}});
  ASSERT_TRUE(stopped.ok) << stopped.value.dump();
  EXPECT_EQ(stopped.value["durationMs"], 60'000);
}

TEST_F(BridgeTest, TextsLongerThanTheirArgumentAllowsAreRejectedAndRunNothing)
{
  const std::string web = call("core.addProject", Json{{"name", "Web"}}).value["id"];
  // Counted in characters, not bytes: 500 three-byte characters are a name of 500.
  const auto characters = [](std::size_t count, std::string_view character = "x") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
      text += character;
    return text;
  };
  struct Case {
    const char* name;
    Json args;
    const char* key;
    std::size_t limit;
  };
  // Limits: name 500, note 100000, projectId 1000, change 100. Inside a JSON argument every string
  // and every member name at any depth is held to 100000. The refusal names the top-level
  // argument.
  const Case cases[] = {
      {"core.addProject", Json{{"name", characters(501)}}, "name", 500},
      {"core.addProject", Json{{"name", characters(501, "€")}}, "name", 500},
      {"core.startTimer", Json{{"note", characters(100'001)}}, "note", 100'000},
      {"core.selectProject", Json{{"projectId", characters(1'001)}}, "projectId", 1'000},
      {"query.entryDraft", Json{{"draft", Json::object()}, {"change", characters(101)}}, "change", 100},
      // Inside a JSON argument every text counts, however deep, and so does every member name.
      {"query.entryDraft", Json{{"draft", {{"duration", characters(100'001, "9")}}}, {"change", "duration"}},
       "draft", 100'000},
      {"core.updateEntry",
       Json{{"entryId", "e"},
            {"changes", Json{{"tags", Json::array({Json{{"x", Json::array({characters(100'001)})}}})}}}},
       "changes", 100'000},
      {"query.settingsDraft",
       Json{{"company", {{characters(100'001), 1}}}, {"settings", Json::object()}, {"customer", nullptr}},
       "company", 100'000},
  };
  for (const auto& c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok) << c.name;
    EXPECT_EQ(reply.value,
              rejected(c.name,
                       "Command " + std::string(c.name) + ": argument \"" + c.key +
                           "\" holds a text longer than " + std::to_string(c.limit) + " characters",
                       c.key))
        << c.name;
  }
  // Only the first project exists and no timer started, so none of the refused calls ran.
  EXPECT_EQ(app.store().state().projects.size(), 1u);
  EXPECT_FALSE(app.store().state().activeTimer.has_value());

  // Up to the limit everything goes through to the command.
  const Reply named = call("core.addProject", Json{{"name", characters(500, "€")}});
  ASSERT_TRUE(named.ok) << named.value.dump();
  EXPECT_TRUE(call("core.selectProject", Json{{"projectId", web}}).ok);
  const Reply started = call("core.startTimer", Json{{"note", characters(100'000)}});
  ASSERT_TRUE(started.ok);
  EXPECT_EQ(started.value["note"].get<std::string>().size(), 100'000u);
}

// A command whose handler throws the way a library does when handed what it did not expect.
template <Thread on> struct Throwing {
  // A test command type: its name and thread depend on the template argument, and decode accepts
  // any JSON.
  static constexpr std::string_view commandName = on == Thread::ui ? "test.throwOnUi" : "test.throwOnWorker";
  static constexpr Thread thread = on;
  static commands::DecodeResult<Throwing> decode(const Json&) { return Throwing{}; }
};

TEST_F(BridgeTest, CallsSentTogetherAnswerTogetherInTheirOrder)
{
  std::optional<std::vector<Reply>> replies;
  int answers = 0;
  // The batch mixes a call that succeeds, a worker call the core refuses, a query, an unknown
  // name, an entry without a name, a bare string, and a missing argument.
  const Json calls = Json::array({
      Json{{"name", "core.addProject"}, {"args", {{"name", "Web"}}}},
      Json{{"name", "core.acceptLogo"}, {"args", {{"mimeType", "image/gif"}, {"contentBase64", ""}}}},
      Json{{"name", "query.mainView"}},
      Json{{"name", "core.addproject"}, {"args", Json::object()}},
      Json{{"args", Json::object()}},
      Json("query.mainView"),
      Json{{"name", "core.addProject"}, {"args", Json::object()}},
  });
  // invokeAll answers once, with one reply per call in the order sent.
  bridge.invokeAll(calls, [&](std::vector<Reply> answered) {
    ++answers;
    replies = std::move(answered);
  });
  // One call runs on a worker: nothing is answered before it is.
  EXPECT_FALSE(replies.has_value());
  for (int turns = 0; !replies && turns < 2000; ++turns) {
    if (!loop.runOne())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(replies.has_value());
  EXPECT_EQ(answers, 1);
  ASSERT_EQ(replies->size(), calls.size());
  EXPECT_TRUE((*replies)[0].ok);
  EXPECT_EQ((*replies)[0].value["name"], "Web");
  // The core's refusal for an empty GIF.
  EXPECT_EQ((*replies)[1].value, (Json{{"code", "invalidType"}, {"message", ""}}));
  // Calls run in order: the view already holds the project added before it.
  ASSERT_TRUE((*replies)[2].ok);
  EXPECT_EQ((*replies)[2].value["projects"].size(), 1u);
  EXPECT_EQ((*replies)[3].value, rejected("core.addproject", "Unknown command: core.addproject"));
  // Entries that are not an object with a name get this reply, with no command member.
  const Json unreadable{{"code", "bridge"}, {"message", "The bridge received a message it cannot read"}};
  EXPECT_EQ((*replies)[4].value, unreadable);
  EXPECT_EQ((*replies)[5].value, unreadable);
  EXPECT_EQ((*replies)[6].value,
            rejected("core.addProject", "Command core.addProject: missing argument \"name\"", "name"));
  // Only the first call added a project, since the last one was refused.
  EXPECT_EQ(app.store().state().projects.size(), 1u);

  std::optional<std::vector<Reply>> none;
  // An empty batch is answered at once with an empty list, without turning the loop.
  bridge.invokeAll(Json::array(), [&](std::vector<Reply> answered) { none = std::move(answered); });
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(BridgeTest, AHandlerThatThrowsAnswersWithARefusalAndTheProgramGoesOn)
{
  // Asking a JSON string for an int throws. The bridge catches this on both threads and answers
  // internalError with the command name.
  const auto throwing = [](const auto&) { return Reply::success(Json("not a number").get<int>()); };
  bridge.add<Throwing<Thread::ui>>(throwing);
  bridge.add<Throwing<Thread::worker>>(throwing);
  for (const std::string_view name : {"test.throwOnUi", "test.throwOnWorker"}) {
    EXPECT_EQ(call(name, Json::object()).value,
              (Json{{"code", "internalError"}, {"message", ""}, {"command", name}}))
        << name;
  }

  // The program still serves commands after the throws.
  const Reply added = call("core.addProject", Json{{"name", "Web"}});
  ASSERT_TRUE(added.ok);
  EXPECT_EQ(app.store().state().projects.size(), 1u);
}

TEST_F(BridgeTest, AHandlerMayAnswerLaterOnceItsWorkIsDone)
{
  Respond later;
  // addAnswering hands the handler a Respond to call whenever its work is done. The reply is not
  // sent when the handler returns.
  bridge.addAnswering<Throwing<Thread::ui>>(
      [&](const auto&, Respond respond) { later = std::move(respond); });
  std::vector<Reply> replies;
  bridge.invoke("test.throwOnUi", Json::object(), [&](Reply reply) { replies.push_back(std::move(reply)); });
  EXPECT_TRUE(replies.empty());
  ASSERT_TRUE(later);
  // Calling it on this thread delivers the reply at once, without a loop turn.
  later(Reply::success(Json("pushed")));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].value, "pushed");
}

TEST_F(BridgeTest, WorkerCommandsAnswerOnTheLoopAndWindowServicesReachTheWindow)
{
  // acceptLogo runs on a worker. The core refuses an empty GIF, and the refusal comes back through
  // the loop.
  const Reply logo = call("core.acceptLogo", Json{{"mimeType", "image/gif"}, {"contentBase64", ""}});
  EXPECT_FALSE(logo.ok);
  EXPECT_EQ(logo.value, (Json{{"code", "invalidType"}, {"message", ""}}));

  window.folder = "/home/user/Backups";
  EXPECT_EQ(
      call("dialog.chooseFolder", Json{{"options", {{"directory", true}, {"title", "Backup folder"}}}}).value,
      "/home/user/Backups");
  // The dialog receives the title from the options.
  EXPECT_EQ(window.titles, (std::vector<std::string>{"Backup folder"}));
  window.folder.reset();
  // A cancelled dialog answers null.
  EXPECT_TRUE(call("dialog.chooseFolder", Json{{"options", Json::object()}}).value.is_null());

  window.file = "/home/user/calendar_week47_2026.csv";
  // Non-string patterns, filters without patterns and entries that are not objects are dropped.
  // Only the CSV filter with its one pattern is left.
  EXPECT_EQ(call("dialog.chooseFile", Json{{"options", Json::parse(R"({"title": "Calendar file", "filters": [
                         {"name": "CSV", "patterns": ["*.csv", 3], "mimeTypes": ["text/csv"]},
                         {"name": "Nothing", "patterns": []}, "junk"]})")}})
                .value,
            "/home/user/calendar_week47_2026.csv");
  EXPECT_EQ(window.titles.back(), "Calendar file");
  EXPECT_EQ(window.fileFilters, (std::vector<FileFilter>{{"CSV", {"*.csv"}, {"text/csv"}}}));
  window.file.reset();
  // Options that are not an object give no filters at all.
  EXPECT_TRUE(call("dialog.chooseFile", Json{{"options", "none"}}).value.is_null());
  EXPECT_TRUE(window.fileFilters.empty());

  EXPECT_TRUE(call("window.setFullscreen", Json{{"fullscreen", true}}).ok);
  EXPECT_EQ(call("window.isFullscreen", Json::object()).value, true);
  // app.ready accepts null arguments.
  EXPECT_TRUE(call("app.ready", nullptr).ok);
  EXPECT_EQ(window.readyCalls, 1);
  EXPECT_TRUE(call("window.close", Json::object()).ok);
  EXPECT_TRUE(window.closed);
}

TEST_F(BridgeTest, BackupCommandsWithUndecodableArgumentsDoNotRun)
{
  const testing::TempDir folder;
  const std::string path = folder.path().string();
  const std::string name = "tallyhour-backup-x.json";
  fs::create_directory(folder / "keep");
  struct Case {
    const char* command;
    Json args;
    const char* message;
    const char* key;
  };
  // The refusals name the argument to blame, such as a missing content, a non-string name, a null
  // folder, or an array where base64 text is expected.
  const Case cases[] = {
      {"backup_save", Json{{"folder", path}, {"fileName", name}},
       "Command backup_save: missing argument \"content\"", "content"},
      {"backup_save", Json{{"folder", path}, {"fileName", 7}, {"content", "{}"}},
       "Command backup_save: argument \"fileName\" has the wrong type", "fileName"},
      {"backup_list", Json::object(), "Command backup_list: missing argument \"folder\"", "folder"},
      {"backup_read", Json{{"folder", nullptr}, {"fileName", name}},
       "Command backup_read: argument \"folder\" has the wrong type", "folder"},
      {"backup_delete", Json{{"folder", (folder / "keep").string()}},
       "Command backup_delete: missing argument \"fileName\"", "fileName"},
      {"open_pdf_for_printing", Json{{"fileName", "x.pdf"}, {"contentBase64", Json::array()}},
       "Command open_pdf_for_printing: argument \"contentBase64\" has the wrong type", "contentBase64"},
  };
  for (const auto& c : cases) {
    const Reply reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.value, rejected(c.command, c.message, c.key)) << c.command;
  }
  // Only the keep folder is there, so no backup command wrote anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(folder / "keep"));
}

TEST_F(BridgeTest, BackupCommandsAnswerWithTheirResultOrTheBareCode)
{
  const testing::TempDir folder;
  const Json at{{"folder", folder.path().string()}, {"fileName", "tallyhour-backup-x.json"}};
  // Returns a copy of the arguments with one member set.
  const auto with = [](Json args, const char* key, Json value) {
    args[key] = std::move(value);
    return args;
  };

  EXPECT_EQ(call("backup_save", with(at, "content", "{\"a\":1}")).value, nullptr);
  const Reply listed = call("backup_list", Json{{"folder", folder.path().string()}});
  ASSERT_TRUE(listed.ok);
  ASSERT_EQ(listed.value.size(), 1u);
  EXPECT_EQ(listed.value[0]["name"], "tallyhour-backup-x.json");
  // The list reply must match its declared result shape.
  EXPECT_EQ(declared.resultMismatch("backup_list", listed.value), std::nullopt);
  EXPECT_EQ(call("backup_read", at).value, "{\"a\":1}");

  // A refusal reaches the page as nothing but the code, a JSON string.
  const Reply taken = call("backup_save", with(at, "content", "{}"));
  EXPECT_FALSE(taken.ok);
  // The refusal is a bare JSON string. The first save's content is kept.
  EXPECT_EQ(dumpJson(taken.value), "\"exists\"");
  EXPECT_EQ(testing::readFile(folder / "tallyhour-backup-x.json"), "{\"a\":1}");

  const Reply deleted = call("backup_delete", at);
  EXPECT_TRUE(deleted.ok);
  EXPECT_EQ(deleted.value, nullptr);
  const struct {
    const char* command;
    Json args;
    const char* code;
  } refusals[] = {
      {"backup_read", at, "notFound"},
      {"backup_delete", with(at, "fileName", "../tallyhour-backup-x.json"), "nameInvalid"},
      {"backup_list", Json{{"folder", (folder / "missing").string()}}, "folderMissing"},
      {"backup_list", Json{{"folder", "backups"}}, "folderInvalid"},
      {"open_pdf_for_printing", Json{{"fileName", "x.pdf"}, {"contentBase64", encodeBase64("%PDF")}},
       "invalidPdf"},
  };
  for (const auto& r : refusals) {
    const Reply reply = call(r.command, r.args);
    EXPECT_FALSE(reply.ok) << r.command;
    EXPECT_EQ(reply.value, Json(r.code)) << r.command;
  }
}

TEST_F(BridgeTest, PrintingHandsThePdfToTheDesktopOpener)
{
  const testing::TempDir temp;
  fs::create_directory(temp / "bin");
  testing::writeFile(temp / "bin" / "xdg-open",
                     "#!/bin/sh\nprintf '%s' \"$1\" > '" + (temp / "opened").string() + "'\n");
  fs::permissions(temp / "bin" / "xdg-open", fs::perms(0755));
  const testing::ScopedEnv path("PATH", (temp / "bin").string());
  // The PDF is written under XDG_RUNTIME_DIR, in a Tallyhour folder, under the given file name,
  // spaces included.
  const testing::ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path().string());

  const Reply printed = call("open_pdf_for_printing", Json{{"fileName", "Rechnung 7.pdf"},
                                                           {"contentBase64", encodeBase64("%PDF-1.7")}});
  EXPECT_TRUE(printed.ok);
  EXPECT_EQ(printed.value, nullptr);
  const fs::path pdf = temp / "Tallyhour" / "Rechnung 7.pdf";
  EXPECT_EQ(testing::readFile(temp / "opened"), pdf.string());
  EXPECT_EQ(testing::readFile(pdf), "%PDF-1.7");
}

TEST_F(BridgeTest, ConnectorCommandsAnswerWithAnErrorObjectOrTheBridgesRejection)
{
  const Json smtp{
      {"host", "localhost"}, {"port", 587}, {"security", "starttls"}, {"username", "u"}, {"password", "p"}};
  const Json request{{"smtp", smtp},
                     {"from", {{"address", "a@example.org"}}},
                     {"to", {"b@example.org"}},
                     {"subject", "Hello"},
                     {"text", ""}};
  const struct {
    const char* command;
    Json args;
    Json error;
  } refusals[] = {
      {"mail_verify", Json{{"smtp", smtp}}, Json{{"error", "invalidTarget"}, {"field", "smtp.host"}}},
      {"mail_send", Json{{"request", request}}, Json{{"error", "invalidTarget"}, {"field", "smtp.host"}}},
      {"git_find_repositories", Json{{"root", "relative"}}, Json{{"error", "invalidRequest"}}},
      {"git_activity_log",
       Json{{"request",
             {{"repoPath", "/nonexistent-folder"}, {"since", "2025-03-01"}, {"until", "2025-03-02"}}}},
       Json{{"error", "notFound"}}},
  };
  for (const auto& r : refusals) {
    const Reply reply = call(r.command, r.args);
    EXPECT_FALSE(reply.ok) << r.command;
    EXPECT_EQ(reply.value, r.error) << r.command;
  }

  Json wrongPort = request;
  wrongPort["smtp"]["port"] = "587";
  // A nested argument that cannot be decoded is named by its dotted path, and the bridge refuses
  // it as its own.
  const Reply undecodable = call("mail_send", Json{{"request", wrongPort}});
  EXPECT_EQ(undecodable.value,
            rejected("mail_send",
                     "Command mail_send: argument \"request.smtp.port\" is missing or has the wrong type",
                     "request.smtp.port"));
  EXPECT_EQ(call("git_activity_log", Json{{"request", {{"repoPath", "/"}}}}).value["message"],
            "Command git_activity_log: argument \"request.since\" is missing or has the wrong type");

  const testing::TempDir root;
  // A folder holding .git counts as a repository. It is reported by canonical path and folder
  // name, and truncated is false because the search saw everything.
  fs::create_directories(root / "app" / ".git");
  const Reply found = call("git_find_repositories", Json{{"root", root.path().string()}});
  ASSERT_TRUE(found.ok);
  EXPECT_EQ(declared.resultMismatch("git_find_repositories", found.value), std::nullopt);
  EXPECT_EQ(found.value["repositories"],
            (Json::array({{{"path", fs::canonical(root / "app").string()}, {"name", "app"}}})));
  EXPECT_EQ(found.value["truncated"], false);
}

} // namespace
} // namespace tallyhour::shell
