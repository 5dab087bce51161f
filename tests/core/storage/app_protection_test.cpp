/*
 * Tests app protection: the planning functions that check a password against the stored verifier
 * and data-crypto parameters, and AppProtection, which applies a planned change to storage and
 * returns the notice for the user. The planning tests use ProtectionRecords built in memory; the
 * fixture builds a Storage over a temporary folder holding one saved project and runs each plan
 * against the records AppProtection reads back. Together they cover minimum lengths, switching
 * encryption on and off, a change failing part-way, limited storage mode and a full reset.
 */
#include "core/crypto/app_lock.hpp"
#include "core/crypto/envelope.hpp"
#include "core/model/normalise.hpp"
#include "core/storage/app_protection.hpp"
#include "core/storage/storage_errors.hpp"

#include "storage_fixture.hpp"

#include <gtest/gtest.h>

namespace tallyhour {
namespace {

using testing::StorageFixture;

// One English translator for all helpers and tests, so expected messages compare as English text.
const I18n english{Language::en};

// The stored check for an app password, made with EncryptionSetUp::No; value() assumes making it
// succeeds.
std::string verifierFor(std::string_view password)
{
  return makeAppLockVerifier(password, EncryptionSetUp::No, english).value();
}

// Creates a fresh data key for the password and keeps only its parameters, in the text form the
// records hold.
std::string parametersFor(std::string_view password)
{
  return dataCryptoParamsText(createDataKey(password, english).value().params);
}

TEST(AppProtectionPlanTest, UnlockNeedsTheAppPasswordAndTheDataKeyToAgree)
{
  struct Case {
    const char* name;
    ProtectionRecords records;
    const char* password;
    bool unlocks;
    bool key;
  };
  // unlocks says whether the password is accepted, key whether a data key comes back; with nothing
  // set, even an empty password unlocks, without a key. In the last case the verifier accepts the
  // password but the parameters come from another one, so both records must agree for an unlock.
  const Case cases[] = {
      {"nothing set", {}, "", true, false},
      {"lock only, right", {verifierFor("abcd"), std::nullopt}, "abcd", true, false},
      {"lock only, wrong", {verifierFor("abcd"), std::nullopt}, "abce", false, false},
      {"encrypted, right",
       {verifierFor("long enough"), parametersFor("long enough")},
       "long enough",
       true,
       true},
      {"check made with another password",
       {verifierFor("long enough"), parametersFor("another one")},
       "long enough",
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On success the result holds an optional key, which the cases expect only when encryption is
    // set up.
    auto unlocked = unlockWithPassword(c.records, c.password, english);
    ASSERT_EQ(unlocked.has_value(), c.unlocks);
    if (unlocked)
      EXPECT_EQ(unlocked->has_value(), c.key);
    else
      EXPECT_EQ(unlocked.error(), (Error{"wrong-password", "Wrong password.", {}}));
  }
}

TEST(AppProtectionPlanTest, DamagedEncryptionParametersAreNotCalledAWrongPassword)
{
  // Makes the salt unreadable while the verifier still matches "long enough".
  auto damaged = parseJson(parametersFor("long enough")).value();
  damaged["salt"] = "not Base64!";
  const ProtectionRecords records{verifierFor("long enough"), dumpJson(damaged)};
  ASSERT_TRUE(records.encryptionSetUp());
  const auto unlocked = unlockWithPassword(records, "long enough", english);
  ASSERT_FALSE(unlocked);
  // The right password passes the verifier, so the failure comes from the parameters and has its
  // own code rather than the wrong-password one.
  EXPECT_EQ(unlocked.error().code, "encryption-parameters-damaged");
  EXPECT_EQ(unlocked.error().message, english.t("security.parametersDamaged"));
  EXPECT_EQ(unlockWithPassword(records, "wrong", english).error().code, "wrong-password")
      << "the password is checked against the verifier first";
}

TEST(AppProtectionPlanTest, PasswordLengthsFollowWhetherEncryptionIsSetUp)
{
  const ProtectionRecords none;
  // Without encryption the minimum is four characters: "abc" is refused, "abcd" accepted, and a
  // first password needs no current one.
  EXPECT_EQ(planSetPassword(none, "", "abc", english).error().code, "app-password-too-short");
  EXPECT_TRUE(planSetPassword(none, "", "abcd", english));

  const ProtectionRecords encrypted{verifierFor("long enough"), parametersFor("long enough")};
  // With encryption set up the minimum is eight, so the seven-character "short12" is refused even
  // with the right current password.
  const auto refused = planSetPassword(encrypted, "long enough", "short12", english);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "At least 8 characters.");
  EXPECT_EQ(planSetPassword(encrypted, "wrong one", "long enough 2", english).error(),
            (Error{"current-password-wrong", "The current password is wrong.", {}}));

  const ProtectionRecords lockOnly{verifierFor("abcd"), std::nullopt};
  // Switching encryption on over a four-character lock password is refused with a request to
  // change the password first.
  EXPECT_EQ(planEncryption(lockOnly, "abcd", Encryption::on, english).error(),
            (Error{"data-encryption-password-too-short",
                   "Encryption needs a password of at least 8 characters. Change it first.",
                   {}}));
  const ProtectionRecords longLock{verifierFor("long enough"), std::nullopt};
  // The current password is compared exactly: one letter in another case makes it wrong.
  EXPECT_EQ(planEncryption(longLock, "long enougH", Encryption::on, english).error().code,
            "current-password-wrong");
}

// A real Storage in a temporary folder that already holds one saved project, and an AppProtection
// sharing the fixture's key codec, so tests can see whether a key is loaded.
class AppProtectionTest : public StorageFixture {
protected:
  void SetUp() override
  {
    // Work the storage schedules through the callback goes onto the fixture's loop.
    storage = std::make_unique<Storage>(StorageContext{
        folder(), clock, i18n, keyCodec, [this](std::function<void()> task) { loop.post(std::move(task)); }});
    auto loaded = storage->initialise(StartMode::normal);
    ASSERT_TRUE(loaded) << loaded.error().message;
    // The project name is what later checks search the stored data for, to tell plain data from
    // sealed data.
    auto state = normaliseWorkspaceText(R"({"projects":[{"id":"p1","name":"Alpha Secret"}]})", {clock, i18n});
    storage->save(state.value().state);
    // Writes the save out, so the current record exists before any protection change.
    ASSERT_TRUE(storage->flush());
    protection = std::make_unique<AppProtection>(*storage, keyCodec);
  }

  ProtectionRecords records() { return protection->records().value(); }

  // Plans on the stored records and applies; the notice or the error's message.
  template <class Plan> std::string run(Plan plan)
  {
    // Reads the records afresh every time, so each step plans on what the previous step stored.
    auto change = plan(records());
    if (!change)
      return change.error().message;
    auto applied = protection->apply(std::move(*change), english);
    // Either the success notice or the error message, so one string comparison checks both
    // outcomes.
    return applied ? *applied : applied.error().message;
  }

  std::string currentData() { return database().readState("current").value().value().data; }

  void encryptWith(const char* password)
  {
    ASSERT_EQ(run([&](const auto& r) { return planSetPassword(r, "", password, english); }),
              english.t("security.passwordSetNotice"));
    ASSERT_EQ(run([&](const auto& r) { return planEncryption(r, password, Encryption::on, english); }),
              "Data is now encrypted.");
  }

  // The active workspace's stored data as the unlock with `password` opens it; empty if it does not.
  std::string openedWith(std::string_view password)
  {
    auto unlocked = unlockWithPassword(records(), password, english);
    // A refused unlock, or one without a key, gives an empty string, in which no project name is
    // found.
    if (!unlocked || !*unlocked)
      return "";
    // A separate codec, so opening the data leaves the key in the fixture's codec alone.
    DataKeyCodec codec;
    codec.swapKey(std::move(**unlocked));
    return codec.open(currentData()).value_or("");
  }

  // Declared before storage and protection, so it is destroyed after both, which are built with
  // it.
  DataKeyCodec keyCodec;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<AppProtection> protection;
};

TEST_F(AppProtectionTest, FromLockOnlyToEncryptedAndBackWithTheNoticesOfEachStep)
{
  EXPECT_EQ(
      run([](const auto& r) { return planSetPassword(r, "", "abcd", english); }),
      "App password set. It applies from the next start. To encrypt, enter it once more in the “Current "
      "password” field.");
  // The new verifier is stored in the settings under this name and accepts the new password.
  EXPECT_TRUE(verifyAppPassword(setting("tallyhour-app-lock-v1"), "abcd"));
  // A lock without encryption keeps the minimum at four.
  EXPECT_EQ(protection->status()->minLength, 4u);

  // Without encryption a change needs only the current password and leaves the data as it is.
  EXPECT_EQ(run([](const auto& r) { return planSetPassword(r, "abcd", "long enough", english); }),
            "App password changed.");
  EXPECT_EQ(run([](const auto& r) { return planEncryption(r, "long enough", Encryption::on, english); }),
            "Data is now encrypted.");
  auto status = protection->status().value();
  // After encryption the status reports the password, the set-up and the active key, and the
  // minimum rises to eight.
  EXPECT_TRUE(status.passwordSet && status.encryptionSetUp && status.encryptionActive);
  EXPECT_EQ(status.minLength, 8u);
  // The stored current state is now an envelope rather than plain JSON.
  EXPECT_TRUE(isEnvelope(parseJson(currentData()).value()));
  const std::string firstSalt = parseDataCryptoParams(*records().parameters)->salt;

  // A new password moves the data to a new key; the old password opens nothing any more.
  EXPECT_EQ(run([](const auto& r) { return planSetPassword(r, "long enough", "other password", english); }),
            "App password changed.");
  // A password change re-encrypts under new parameters, seen here as a changed salt.
  EXPECT_NE(parseDataCryptoParams(*records().parameters)->salt, firstSalt);
  // The verifier was replaced as well, so the old password does not even unlock.
  EXPECT_FALSE(unlockWithPassword(records(), "long enough", english));
  EXPECT_NE(openedWith("other password").find("Alpha Secret"), std::string::npos);

  EXPECT_EQ(run([](const auto& r) { return planRemovePassword(r, "other password", english); }),
            "App password removed. The data was decrypted in the process.");
  // Removing the password deletes both records and unloads the key.
  EXPECT_EQ(records().verifier, std::nullopt);
  EXPECT_EQ(records().parameters, std::nullopt);
  EXPECT_FALSE(keyCodec.hasKey());
  EXPECT_NE(currentData().find("Alpha Secret"), std::string::npos) << "plain again";
}

TEST_F(AppProtectionTest, AVerifierThatCannotBeStoredMovesTheDataBackToTheOldPassword)
{
  ASSERT_NO_FATAL_FAILURE(encryptWith("long enough"));
  // Opens the settings database directly to add a trigger that aborts every update of the lock's
  // verifier.
  auto raw = sqlite::Connection::open(folder() / "settings.sqlite3", 100);
  ASSERT_TRUE(raw);
  ASSERT_TRUE(
      raw->exec("CREATE TRIGGER refuse_lock BEFORE UPDATE ON settings "
                "WHEN NEW.key = 'tallyhour-app-lock-v1' BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
          .has_value());

  // A failed verifier write is reported with the save message, not the change notice.
  EXPECT_EQ(run([](const auto& r) { return planSetPassword(r, "long enough", "other password", english); }),
            "The password could not be saved.");
  // The old password still opens the lock and the data, whatever key the data went through.
  EXPECT_NE(openedWith("long enough").find("Alpha Secret"), std::string::npos);
}

TEST_F(AppProtectionTest, DegradedModeRefusesTheSwitchAndStoresNoParameters)
{
  // Restarts the storage in limited mode, where a lock can still be set but encryption cannot be
  // switched on.
  ASSERT_TRUE(storage->initialise(StartMode::limited));
  ASSERT_EQ(run([](const auto& r) { return planSetPassword(r, "", "long enough", english); }),
            english.t("security.passwordSetNotice"));
  EXPECT_EQ(run([](const auto& r) { return planEncryption(r, "long enough", Encryption::on, english); }),
            "Encryption needs the app’s standard storage, which is not available right now.");
  // The refusal leaves neither parameters nor a key, so nothing claims the data is encrypted.
  EXPECT_EQ(records().parameters, std::nullopt);
  EXPECT_FALSE(keyCodec.hasKey());
}

TEST_F(AppProtectionTest, ResetErasesTheDataTheParametersTheKeyAndThePassword)
{
  ASSERT_NO_FATAL_FAILURE(encryptWith("long enough"));
  // A setting unrelated to protection and data, used to show that a reset keeps it.
  putSetting("tallyhour.backupFolder", "/backups");
  // Unreadable data the user once set aside goes too.
  putSetting("tallyhour-v1.corrupt-100", "{\"projects\":[");
  // A set-aside copy of the same unreadable state in the database, so both stores hold one.
  ASSERT_TRUE(database().writeState("current.corrupt-100", "{\"projects\":[", 0, 1));

  // Besides the current state, the reset removes set-aside copies in both stores, the key, the
  // verifier and the parameters.
  ASSERT_TRUE(protection->resetApp());
  EXPECT_EQ(setting("tallyhour-v1.corrupt-100"), std::nullopt);
  EXPECT_EQ(database().readState("current.corrupt-100").value(), std::nullopt);
  EXPECT_FALSE(keyCodec.hasKey());
  EXPECT_EQ(records().verifier, std::nullopt);
  EXPECT_EQ(records().parameters, std::nullopt);
  EXPECT_EQ(database().readState("current").value(), std::nullopt);
  // The backup folder setting survives the reset.
  EXPECT_EQ(setting("tallyhour.backupFolder"), "/backups");
  // A start after the reset creates an empty workspace.
  auto again = storage->initialise(StartMode::normal);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_TRUE(again->state.projects.empty());
  EXPECT_EQ(currentData().find("\"enc\""), std::string::npos) << "a fresh start writes plain data";
}

} // namespace
} // namespace tallyhour
