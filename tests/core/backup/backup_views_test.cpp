/*
 * Checks the text and JSON views that the backup screens are built from: size labels, the backup
 * history list, the settings panel and the credentials take-over prompts. Each test feeds fixed
 * inputs through one view function with an English I18n and compares the resulting strings or JSON
 * fields word for word. The fixture pins the local time zone so that formatted times do not depend
 * on the machine running the tests.
 */
#include "core/backup/backup_views.hpp"
#include "core/backup/credentials_takeover.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tallyhour {
namespace {

class BackupViewsTest : public ::testing::Test {
protected:
  // Setting TZ alone does not reach functions that have already read the zone; tzset makes the C
  // library reread it, so local times are formatted for Berlin in every test.
  void SetUp() override
  {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }

  // English texts, so every expected string below is the English wording unless a test builds its
  // own I18n.
  I18n i18n{Language::en};
  WorkspaceEntry active{.id = "ws_main", .name = "Main"};
};

TEST_F(BackupViewsTest, SizesAreKilobytesRoundedButAtLeastOneThenMegabytesWithOneDecimal)
{
  // Worked cases: 0 and 300 bytes are raised to the 1 KB floor, 1536 / 1024 = 1.5 rounds to 2 KB,
  // and 1,048,575 bytes stays in kilobytes as 1024 KB because it is one byte short of a mebibyte.
  // 5,400,000 / 1,048,576 ≈ 5.15, shown as 5.1 MB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "1 KB"},           {300, "1 KB"},         {1536, "2 KB"}, {1'048'575, "1024 KB"},
      {1'048'576, "1.0 MB"}, {5'400'000, "5.1 MB"},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(backupSizeText(bytes, i18n), text) << bytes;
  // The German locale only swaps the decimal point for a comma; the number itself stays the same.
  EXPECT_EQ(backupSizeText(5'400'000, I18n(Language::de)), "5,1 MB");
}

TEST_F(BackupViewsTest, HistoryIsNewestFirstByExportTimeElseModificationTimeAndNamesOtherWorkspaces)
{
  // The safety backup has no export time, so its modification time orders it. The Agency backup
  // has modifiedMs 0 but is ordered by its export time. The last record has no name at all.
  const Json listing = Json::parse(R"([
    {"name":"tallyhour-backup-2026-01-01-090000-ws_main.plain.json","size":2048,"modifiedMs":1767254400000,
     "safety":false,"exportedAt":"2026-01-01T08:00:00.000Z","encrypted":false,"workspaceId":"ws_main",
     "workspaceName":"Main","readable":true},
    {"name":"tallyhour-safety-backup-2026-03-01-100000-ws_team_1.enc.json","size":3000000,"modifiedMs":1772355600000,
     "safety":true,"exportedAt":null,"encrypted":true,"workspaceId":null,"workspaceName":null,"readable":false},
    {"name":"tallyhour-backup-2026-02-01-100000-ws_other.plain.json","size":10,"modifiedMs":0,
     "safety":false,"exportedAt":"2026-02-01T09:00:00.000Z","encrypted":false,"workspaceId":"ws_other",
     "workspaceName":"Agency","readable":true},
    {"size":1}
  ])");
  const Json entries = backupHistoryEntries(listing, active, i18n);
  ASSERT_EQ(entries.size(), 3u) << "a record without a name is not a backup";
  EXPECT_EQ(entries[0]["fileName"], "tallyhour-safety-backup-2026-03-01-100000-ws_team_1.enc.json");
  EXPECT_EQ(entries[0]["workspace"], "Other workspace") << "the id comes from the name, no name is known";
  EXPECT_EQ(entries[0]["sealing"], "Encrypted");
  // 3,000,000 / 1,048,576 ≈ 2.86, shown with one decimal as 2.9 MB.
  EXPECT_EQ(entries[0]["size"], "2.9 MB");
  EXPECT_EQ(entries[0]["readable"], false);
  EXPECT_EQ(entries[1]["workspace"], "Workspace Agency");
  EXPECT_EQ(entries[2]["workspace"], nullptr) << "the active workspace is not named";
  // The export time is 08:00 UTC. With TZ set to Berlin in SetUp the label shows 9:00 AM local
  // time, with a narrow no-break space before AM.
  EXPECT_EQ(entries[2]["label"], "Jan 1, 2026 9:00\u202fAM");
  EXPECT_EQ(entries[2]["deleteText"], "The backup from Jan 1, 2026 9:00\u202fAM will be deleted from the "
                                      "backup folder. This cannot be undone.");
}

TEST_F(BackupViewsTest, SettingsShowTheEncryptionChoiceOnlyWhileDataEncryptionIsActive)
{
  AppSettings settings;
  settings.encryptBackups = true;
  // Only the data-encryption state and the folder vary between the views below; the other
  // arguments stay fixed, and settings is captured by reference.
  const auto view = [&](bool active, std::optional<std::string> folder) {
    return backupSettingsView({settings, std::move(folder), active, true, 1'767'254'400'000}, i18n);
  };
  // Even though encryptBackups is true, without data encryption the switch is hidden and reported
  // as off.
  const Json plain = view(false, std::nullopt);
  EXPECT_EQ(plain["encryption"]["switchShown"], false);
  EXPECT_EQ(plain["encryption"]["on"], false);
  EXPECT_EQ(plain["encryption"]["description"],
            "Backups are readable JSON files without credentials. With an app password (Settings › Security) "
            "they are encrypted and also carry credentials.");
  EXPECT_EQ(plain["folderText"], "No folder set");
  EXPECT_EQ(plain["chooseLabel"], "Choose folder");
  EXPECT_EQ(plain["reminder"]["lastBackup"], "No backup yet");
  EXPECT_EQ(plain["reminder"]["status"], "Backup due");

  const Json sealed = view(true, "/media/usb/backups");
  EXPECT_EQ(sealed["encryption"]["on"], true);
  EXPECT_EQ(sealed["chooseLabel"], "Choose another folder");
  // Both flags change on the captured settings object, so the next view sees them without
  // rebuilding the lambda.
  settings.encryptBackups = false;
  settings.backupReminderEnabled = false;
  const Json off = view(true, std::nullopt);
  EXPECT_EQ(off["encryption"]["description"], "Off: the backup is a readable JSON file without credentials.");
  EXPECT_EQ(off["reminder"]["status"], "Reminder disabled");
}

TEST_F(BackupViewsTest, CredentialsAreOfferedToThePluginsThatCanTakeThemOver)
{
  const Json adopters =
      Json::parse(R"([{"pluginId":"mail","name":"Mail"},{"pluginId":"jira","name":"Jira"}])");
  EXPECT_FALSE(credentialsOffer(Json::object(), adopters, i18n).question) << "nothing to offer";
  EXPECT_FALSE(credentialsOffer(Json::object(), adopters, i18n).notice);

  // The credentials object lists jira before mail, yet the question names Mail before Jira, so the
  // names follow the order of the adopters list and are matched by plugin id.
  const auto offered =
      credentialsOffer(Json{{"jira", {{"token", "t"}}}, {"mail", {{"p", 1}}}}, adopters, i18n);
  ASSERT_TRUE(offered.question);
  EXPECT_NE(offered.question->find("stored credentials for Mail, Jira."), std::string::npos)
      << *offered.question;

  // A plugin id with no matching adopter produces only the notice, never a question.
  const auto nobody = credentialsOffer(Json{{"caldav", {{"p", 1}}}}, adopters, i18n);
  EXPECT_FALSE(nobody.question);
  EXPECT_EQ(nobody.notice, "Stored credentials from the backup could not be taken over here.");

  EXPECT_EQ(credentialsResult(CredentialsChoice::session, true, i18n),
            "Credentials taken over for this session.");
  EXPECT_EQ(credentialsResult(CredentialsChoice::permanent, true, i18n),
            "Credentials stored permanently in this browser.");
  // Choosing permanent storage still reports the failure text when the take-over did not succeed.
  EXPECT_EQ(credentialsResult(CredentialsChoice::permanent, false, i18n),
            "Stored credentials from the backup could not be taken over here.");
  EXPECT_EQ(credentialsResult(CredentialsChoice::none, true, i18n),
            "Credentials from the backup were not taken over.");
  // An unknown choice string is rejected instead of falling back to one of the known choices.
  EXPECT_EQ(parseCredentialsChoice("forever"), std::nullopt);
}

} // namespace
} // namespace tallyhour
