/*
 * Tests the backup document end to end. It covers how createBackup lays out the plain document,
 * how that document is sealed and opened again with a data key or a password, and how times are
 * written as UTC text. It also covers which problem backupProblem reports for a document being
 * restored, how backup file names are built and read back, and when the backup reminder is due.
 * The fixture fixes the time zone to Europe/Berlin and uses a fixed clock, so local dates and
 * times in names and reminders come out the same on every machine.
 */
#include "core/backup/backup_document.hpp"
#include "core/backup/backup_names.hpp"
#include "core/backup/backup_reminder.hpp"
#include "core/backup/backup_validation.hpp"
#include "core/calendar/local_date.hpp"
#include "core/crypto/device_secrets.hpp"
#include "core/json/json_dom.hpp"
#include "core/json/json_writer.hpp"
#include "core/model/normalise.hpp"

#include "fixed_clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tallyhour {
namespace {

using testing::FixedClock;

class BackupDocumentTest : public ::testing::Test {
protected:
  // TZ must be set and tzset called before any local time conversion, because the file-name and
  // reminder expectations are Berlin times.
  void SetUp() override
  {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }

  WorkspaceState state(std::string_view text)
  {
    // When loading fails, the test is marked failed and carries on with an empty state.
    auto loaded = normaliseWorkspaceText(text, {clock, i18n});
    EXPECT_TRUE(loaded.has_value());
    return loaded ? loaded->state : WorkspaceState{};
  }

  static DataEncryption key(std::string_view password)
  {
    // A failed key creation throws with the English error text, so the test stops there.
    static const I18n english(Language::en);
    auto created = createDataKey(password, english);
    if (!created)
      throw std::runtime_error(created.error().message);
    return std::move(*created);
  }

  FixedClock clock;
  I18n i18n{Language::en};
  // The mail plugin setting has a deviceSecrets member, which is the part the credentials option
  // keeps or drops.
  const std::string withSecrets =
      R"({"projects":[{"id":"p1","name":"Web"}],"entries":[],
          "plugins":{"settings":{"mail":{"host":"smtp.example","deviceSecrets":{"password":"s3cret"}}}}})";
  // A team-member workspace with a link object; the plain document writes it out under workspace.
  const WorkspaceEntry workspace{"ws_main", WorkspaceType::team_member, "Main", Json{{"teamId", "t1"}}};
};

TEST_F(BackupDocumentTest, PlainDocumentHasEveryMemberIndentedByTwoSpaces)
{
  // BackupOptions by position: credentials, attached files, the workspace, locale and theme, and
  // the export time.
  const BackupDocument document = createBackup(
      state(withSecrets),
      BackupOptions{
          Credentials::excluded, {{"notes", "a/b.md", "# Hi"}}, workspace, {"en", "dark"}, clock.now()});
  const std::string text = plainBackupText(document);
  const Json parsed = Json::parse(text);

  // Equal to a re-dump with two-space indentation, which checks both the layout and that no member
  // was reordered.
  EXPECT_EQ(text, parsed.dump(2)) << "the layout of two-space indentation";
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items())
    keys.push_back(key);
  // The top-level members in the order the document writes them.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"application", "format", "formatVersion", "exportedAt", "storageKey",
                                      "preferences", "workspace", "scope", "data", "files"}));
  EXPECT_EQ(parsed["application"], "Tallyhour");
  EXPECT_EQ(parsed["format"], "tallyhour-backup");
  EXPECT_EQ(parsed["formatVersion"], 1);
  // The fixed clock's time written as UTC text with milliseconds.
  EXPECT_EQ(parsed["exportedAt"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(parsed["storageKey"], "tallyhour-v1");
  EXPECT_EQ(parsed["preferences"], (Json{{"locale", "en"}, {"theme", "dark"}}));
  EXPECT_EQ(
      parsed["workspace"],
      (Json{{"id", "ws_main"}, {"name", "Main"}, {"type", "team_member"}, {"link", {{"teamId", "t1"}}}}));
  // scope sums up what the backup holds: here one attached file and no device secrets.
  EXPECT_EQ(parsed["scope"], (Json{{"workspaces", "one"}, {"deviceSecrets", false}, {"files", 1}}));
  EXPECT_EQ(parsed["files"], Json::parse(R"([{"pluginId":"notes","name":"a/b.md","text":"# Hi"}])"));
  EXPECT_EQ(parsed["data"]["plugins"]["settings"]["mail"], (Json{{"host", "smtp.example"}}))
      << "credentials are left out unless asked for";
}

TEST_F(BackupDocumentTest, CredentialsStayWhenIncludedAndNothingElseDiffers)
{
  const WorkspaceState source = state(withSecrets);
  // Both backups are made from the same state with only the credentials choice given, so they
  // carry no workspace and no files.
  const Json plain = Json::parse(plainBackupText(createBackup(source, {Credentials::excluded})));
  const Json full = Json::parse(plainBackupText(createBackup(source, {Credentials::included})));
  EXPECT_EQ(full["data"]["plugins"]["settings"]["mail"]["deviceSecrets"]["password"], "s3cret");
  EXPECT_EQ(full["scope"]["deviceSecrets"], true);
  EXPECT_EQ(full["workspace"], nullptr);
  EXPECT_FALSE(full.contains("files")) << "present only when there are files";
  // Removing the secret from the full copy must leave exactly the plain data.
  Json stripped = full["data"];
  stripped["plugins"]["settings"]["mail"].erase("deviceSecrets");
  EXPECT_EQ(stripped, plain["data"]);
  // The source state still holds the secret after both backups were made.
  EXPECT_EQ(source.plugins.settings->at("mail").count("deviceSecrets"), 1u)
      << "the state itself is untouched";
}

TEST_F(BackupDocumentTest, IndentationMatchesTheStandardLayout)
{
  // The strings hold commas, colons, braces, escaped quotes and backslashes, none of which may be
  // taken for structure. Non-ASCII text and the number form must come through unchanged.
  for (const std::string compact :
       {R"({})", R"([])", R"({"a":[],"b":{},"c":[1,{"d":"x,y:{z}"}]})", R"("te\"xt")",
        R"([{"e":"\\"},null,true,-1.5e+300])", R"({"ü":"€"})", R"(["a\\\"b\\\\",{"\\":"\"x\""}])"}) {
    EXPECT_EQ(indentJson(compact), Json::parse(compact).dump(2)) << compact;
  }
}

TEST_F(BackupDocumentTest, EncryptedDocumentOpensWithTheLoadedKeyOrThePasswordOfItsTime)
{
  const DataEncryption old = key("old password");
  const BackupDocument document = createBackup(
      state(withSecrets),
      BackupOptions{
          Credentials::included, {{"notes", "n.md", "text"}}, workspace, {"de", "light"}, clock.now()});
  // Sealed with the key made from the old password.
  const auto sealed = encryptedBackupText(document, &old);
  ASSERT_TRUE(sealed.has_value()) << sealed.error().message;
  const Json outer = Json::parse(*sealed);
  EXPECT_EQ(*sealed, outer.dump(2));
  // The outer layer is version 2. It keeps members that are readable without the key, such as
  // scope and workspace type, while data sits inside the ciphertext.
  EXPECT_EQ(outer["formatVersion"], 2);
  EXPECT_EQ(outer["workspaceType"], "team_member");
  EXPECT_EQ(outer["scope"]["deviceSecrets"], true);
  EXPECT_FALSE(outer.contains("data"));
  EXPECT_EQ(outer["encryption"]["enc"], "aes-256-gcm");
  EXPECT_EQ(outer["encryption"]["kdf"], "pbkdf2-sha256");
  EXPECT_TRUE(isEncryptedBackup(outer));

  const Json expected = Json::parse(plainBackupText(document));
  // Each listed member of the opened text must match the plain text of the same document, and
  // formatVersion goes back to 1.
  const auto check = [&](const Result<std::string>& opened) {
    ASSERT_TRUE(opened.has_value()) << opened.error().code;
    const Json plain = Json::parse(*opened);
    EXPECT_EQ(plain["formatVersion"], 1);
    EXPECT_EQ(plain["application"], "Tallyhour");
    for (const char* member :
         {"exportedAt", "scope", "storageKey", "preferences", "workspace", "data", "files"})
      EXPECT_EQ(plain[member], expected[member]) << member;
  };
  check(decryptBackup(outer, &old));
  // Opens both with the loaded key and by deriving the key from the password again.
  check(decryptBackup(outer, std::string_view("old password")));

  // After a password change the loaded key has other parameters: only the old password opens it.
  const DataEncryption changed = key("new password");
  // Neither the new key nor the new password opens it, and neither does a missing key.
  EXPECT_FALSE(decryptBackup(outer, &changed).has_value());
  EXPECT_FALSE(decryptBackup(outer, std::string_view("new password")).has_value());
  EXPECT_FALSE(decryptBackup(outer, static_cast<const DataEncryption*>(nullptr)).has_value());
  Json tampered = outer;
  // Replacing the first four characters of the ciphertext must make opening fail instead of
  // yielding altered data.
  tampered["encryption"]["ct"] = "AAAA" + tampered["encryption"]["ct"].get<std::string>().substr(4);
  EXPECT_FALSE(decryptBackup(tampered, &old).has_value());

  // Sealing without a loaded key is refused with this code.
  const auto refused = encryptedBackupText(document, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "data-encryption-not-active");
}

TEST_F(BackupDocumentTest, TimesAreWrittenAndReadAsUtcText)
{
  struct Case {
    Time instant;
    const char* text;
  };
  // -1 shows that times before 1970 count back to 23:59:59.999 of the previous day;
  // 951'782'400'000 falls on the leap day of 2000.
  for (const Case c :
       {Case{0, "1970-01-01T00:00:00.000Z"}, Case{1'767'225'600'123, "2026-01-01T00:00:00.123Z"},
        Case{-1, "1969-12-31T23:59:59.999Z"}, Case{951'782'400'000, "2000-02-29T00:00:00.000Z"}}) {
    EXPECT_EQ(isoUtcText(c.instant), c.text);
    EXPECT_EQ(parseIsoUtc(c.text), c.instant) << c.text;
  }
  // The milliseconds may be left out when reading.
  EXPECT_EQ(parseIsoUtc("2026-01-01T00:00:00Z"), 1'767'225'600'000);
  // Refused: empty text, a date alone, 30 February, hour 24, a missing trailing Z, and non-digit
  // milliseconds.
  for (const char* invalid : {"", "2026-01-01", "2026-02-30T00:00:00.000Z", "2026-01-01T24:00:00.000Z",
                              "2026-01-01T00:00:00.000", "2026-01-01T00:00:00.x1Z", "yesterday"})
    EXPECT_FALSE(parseIsoUtc(invalid).has_value()) << invalid;
}

// ---- validation --------------------------------------------------------------------------------

struct ValidationCase {
  // Becomes the test name suffix through the lambda at the end of the suite.
  const char* name;
  // Parsed as JSON and handed to backupProblem.
  const char* document;
  // An empty string stands for no problem, matching the value_or below.
  const char* problem; // "" when it restores
};

class BackupValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// The document itself must parse, because only the problem code is under test.
TEST_P(BackupValidationTest, GivesTheFirstProblemThatApplies)
{
  DomDocument dom;
  const auto root = dom.parse(GetParam().document);
  ASSERT_FALSE(root.error());
  // value_unsafe is reached only after the error check above.
  const auto problem = backupProblem(root.value_unsafe());
  EXPECT_EQ(std::string(problem.value_or("")), GetParam().problem);
}

// Version 2 restores like version 1, while version 3, a missing version and a text version all
// count as too new, and an encryption member means the backup is still sealed. Bare states and the
// two legacy keys, holding an object or JSON text, restore. A bare state may lack entries, but the
// format wrapper may not, and entries that are not a list fail in both.
INSTANTIATE_TEST_SUITE_P(
    Documents, BackupValidationTest,
    ::testing::Values(
        ValidationCase{
            "current",
            R"({"format":"tallyhour-backup","formatVersion":1,"data":{"projects":[],"entries":[]}})", ""},
        ValidationCase{
            "versionTwoOpened",
            R"({"format":"tallyhour-backup","formatVersion":2,"data":{"projects":[],"entries":[]}})", ""},
        ValidationCase{
            "versionThree",
            R"({"format":"tallyhour-backup","formatVersion":3,"data":{"projects":[],"entries":[]}})",
            "backupFormatTooNew"},
        ValidationCase{"versionMissing",
                       R"({"format":"tallyhour-backup","data":{"projects":[],"entries":[]}})",
                       "backupFormatTooNew"},
        ValidationCase{"versionText",
                       R"({"format":"tallyhour-backup","formatVersion":"1","data":{"projects":[]}})",
                       "backupFormatTooNew"},
        ValidationCase{"otherFormat",
                       R"({"format":"something-else","formatVersion":1,"data":{"projects":[]}})",
                       "invalidBackup"},
        ValidationCase{"stillEncrypted",
                       R"({"format":"tallyhour-backup","formatVersion":2,"encryption":null})",
                       "backupEncrypted"},
        ValidationCase{"bareState", R"({"version":6,"projects":[{"id":"p","name":"P"}],"entries":[]})", ""},
        ValidationCase{"bareStateWithoutEntries", R"({"projects":[]})", ""},
        ValidationCase{"legacyKeyObject", R"({"tallyhour-v1":{"projects":[],"entries":[]}})", ""},
        ValidationCase{"legacyKeyText", R"({"tallylite-v1":"{\"projects\":[]}"})", ""},
        ValidationCase{"legacyKeyBrokenText", R"({"tallylite-v1":"{projects"})", "invalidBackup"},
        ValidationCase{"projectsMissing",
                       R"({"format":"tallyhour-backup","formatVersion":1,"data":{"entries":[]}})",
                       "backupMissingProjects"},
        ValidationCase{"projectsNotList", R"({"projects":{},"entries":[]})", "backupMissingProjects"},
        ValidationCase{"entriesMissingInFormat",
                       R"({"format":"tallyhour-backup","formatVersion":1,"data":{"projects":[]}})",
                       "backupMissingEntries"},
        ValidationCase{"entriesNotList", R"({"projects":[],"entries":"x"})", "backupMissingEntries"},
        ValidationCase{"noStateKey", R"({"hello":"world"})", "invalidBackup"},
        ValidationCase{"notAnObject", R"([1,2,3])", "invalidBackup"},
        ValidationCase{"dataNotObject", R"({"data":"text"})", "invalidBackup"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackupErrorTest, CarriesTheUserText)
{
  // backupError pairs the code with its English message and leaves the third member empty.
  const I18n i18n(Language::en);
  EXPECT_EQ(backupError("backupMissingProjects", i18n),
            (Error{"backupMissingProjects", "The backup does not contain a valid project list.", {}}));
  EXPECT_EQ(backupError("backupFormatTooNew", i18n).message,
            "The backup was created by a newer Tallyhour version. Please update the app first.");
}

// ---- file names --------------------------------------------------------------------------------

TEST_F(BackupDocumentTest, FileNamesCarryLocalDateTimeWorkspaceAndAttempt)
{
  // 2026-07-04 13:05:09 in Berlin (summer time).
  const Time now = 1'783'163'109'000;
  // now is 13:05:09 in Berlin. Download names carry only the local date, and safety names add the
  // local time as HHMMSS.
  EXPECT_EQ(backupDownloadName(now, Sealing::encrypted), "tallyhour-backup-2026-07-04.enc.json");
  EXPECT_EQ(backupDownloadName(now, Sealing::plain), "tallyhour-backup-2026-07-04.plain.json");
  EXPECT_EQ(safetyDownloadName(now, Sealing::plain), "tallyhour-safety-backup-2026-07-04-130509.plain.json");
  // The raw data name carries the storage key exactly as given, including @ and -.
  EXPECT_EQ(rawDataDownloadName("tallyhour-v1@ws-2", now), "tallyhour-raw-tallyhour-v1@ws-2-2026-07-04.json");
  // 00:05 on New Year's Eve is still that local day; 23:30 the day before is not.
  const Time newYearsEve = localInstant({2025, 12, 31}, 0, 5);
  EXPECT_EQ(rawDataDownloadName("tallyhour-v1", newYearsEve), "tallyhour-raw-tallyhour-v1-2025-12-31.json");
  EXPECT_EQ(rawDataDownloadName("tallyhour-v1", localInstant({2025, 12, 30}, 23, 30)),
            "tallyhour-raw-tallyhour-v1-2025-12-30.json");
  // Attempt 0 adds nothing, and attempt 1 appends -1.
  EXPECT_EQ(backupFolderName(BackupKind::regular, now, "ws_main", 0, Sealing::encrypted),
            "tallyhour-backup-2026-07-04-130509-ws_main.enc.json");
  EXPECT_EQ(backupFolderName(BackupKind::regular, now, "ws_main", 1, Sealing::encrypted),
            "tallyhour-backup-2026-07-04-130509-ws_main-1.enc.json");
  // The workspace id loses its dots, dashes, slash and ä, leaving wsmx, while underscores stay, as
  // in ws_main.
  EXPECT_EQ(backupFolderName(BackupKind::safety, now, "ws.m-ä/x", 9, Sealing::plain),
            "tallyhour-safety-backup-2026-07-04-130509-wsmx-9.plain.json");
  // An empty id drops the workspace part along with its dash.
  EXPECT_EQ(backupFolderName(BackupKind::regular, now, "", 0, Sealing::plain),
            "tallyhour-backup-2026-07-04-130509.plain.json");
  // A 60-character id is cut to its first 40 characters.
  EXPECT_EQ(backupFolderName(BackupKind::regular, now, std::string(60, 'a'), 0, Sealing::plain),
            "tallyhour-backup-2026-07-04-130509-" + std::string(40, 'a') + ".plain.json");
}

// Reads the workspace id back from a file name: the part after the time stamp, without an attempt
// suffix such as -3, while ws_2026 keeps its digits. The last four names give nothing: one has no
// id, one has nothing after ws_, and two have no time stamp before the id.
TEST(BackupNameTest, WorkspaceComesFromTheNameWhenTheListingHasNone)
{
  struct Case {
    const char* name;
    std::optional<std::string> id;
  };
  for (const auto& c : {Case{"tallyhour-backup-2026-07-04-130509-ws_main.enc.json", "ws_main"},
                        Case{"tallyhour-backup-2026-07-04-130509-ws_main-3.plain.json", "ws_main"},
                        Case{"tallyhour-safety-backup-2026-07-04-130509-ws_a1_b.plain.json", "ws_a1_b"},
                        Case{"tallyhour-backup-2026-07-04-130509-ws_2026.plain.json", "ws_2026"},
                        Case{"tallyhour-backup-2026-07-04-130509.plain.json", std::nullopt},
                        Case{"tallyhour-backup-2026-07-04-130509-ws_.plain.json", std::nullopt},
                        Case{"tallyhour-backup-2026-07-04-xws_main.plain.json", std::nullopt},
                        Case{"tallyhour-backup-2026-07-04-ws_main.json", std::nullopt}})
    EXPECT_EQ(workspaceIdFromBackupName(c.name), c.id) << c.name;
}

// ---- the reminder ------------------------------------------------------------------------------

TEST_F(BackupDocumentTest, ReminderIsDueAtTheIntervalAndRestsForTheDayItWasDismissed)
{
  // One day in milliseconds, used to place the last backup relative to now.
  constexpr Time day = 86'400'000;
  const Time now = 1'783'163'109'000; // 2026-07-04 13:05:09 local
  AppSettings settings;
  settings.backupReminderDays = 7;

  // 0 stands for no backup yet.
  settings.lastBackupAt = 0;
  EXPECT_TRUE(isBackupReminderDue(settings, now)) << "no backup yet";
  settings.lastBackupAt = now - 7 * day;
  EXPECT_EQ(backupReminderStatus(settings, now), BackupReminderStatus::due);
  EXPECT_TRUE(isBackupReminderDue(settings, now)) << "exactly seven days";
  // One millisecond short of seven days still counts as up to date.
  settings.lastBackupAt = now - 7 * day + 1;
  EXPECT_EQ(backupReminderStatus(settings, now), BackupReminderStatus::upToDate);
  EXPECT_FALSE(isBackupReminderDue(settings, now));

  settings.lastBackupAt = now - 7 * day;
  settings.backupReminderDismissedAt = now; // "Don’t remind me today"
  EXPECT_FALSE(isBackupReminderDue(settings, now));
  const Time lastMinute = now + (10 * 60 + 54) * 60'000 + 50'000; // 23:59:59 the same day
  EXPECT_FALSE(isBackupReminderDue(settings, lastMinute));
  // One second after 23:59:59 is midnight, so the dismissal made on the earlier day no longer
  // holds.
  EXPECT_TRUE(isBackupReminderDue(settings, lastMinute + 1'000)) << "the next calendar day";
  EXPECT_EQ(backupReminderStatus(settings, now), BackupReminderStatus::due) << "the status stays due";

  // Disabling overrides the rest: the status reads disabled, and the reminder is not due even 30
  // days later.
  settings.backupReminderEnabled = false;
  EXPECT_EQ(backupReminderStatus(settings, now), BackupReminderStatus::disabled);
  EXPECT_FALSE(isBackupReminderDue(settings, now + 30 * day));
  // Each status maps to a translation key, and here the English texts are checked.
  EXPECT_EQ(i18n.t(std::string(backupReminderStatusKey(BackupReminderStatus::disabled))),
            "Reminder disabled");
  EXPECT_EQ(i18n.t(std::string(backupReminderStatusKey(BackupReminderStatus::upToDate))),
            "Backup up to date");
}

} // namespace
} // namespace tallyhour
