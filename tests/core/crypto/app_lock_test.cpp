/*
 * Covers the app lock password in three parts. checkAppPassword applies the length rules, and
 * judgePasswordDraft judges a password form as it is typed. makeAppLockVerifier writes the stored
 * verifier, which isAppPasswordSet and verifyAppPassword read. The verifier is JSON text with a
 * version, a PBKDF2 iteration count, a Base64 salt and a Base64 hash, so plain PBKDF2-SHA256 can
 * check it. When data encryption is set up, the minimum length rises from 4 to 8 characters.
 */
#include "core/crypto/app_lock.hpp"

#include "core/base/base64.hpp"
#include "core/crypto/primitives.hpp"
#include "core/json/json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

class AppLockTest : public ::testing::Test {
protected:
  // Every expected message below is the English text from this I18n.
  I18n i18n{Language::en};
};

TEST_F(AppLockTest, PasswordLengthRules)
{
  struct Case {
    const char* password;
    EncryptionSetUp encryption;
    const char* refusal; // nullptr: accepted
  };
  // Length counts characters, not UTF-8 bytes. äöü is six bytes but three characters, so it fails
  // the minimum of 4, while äöüß passes with four.
  const Case cases[] = {
      {"abc", EncryptionSetUp::No, "At least 4 characters."},
      {"abcd", EncryptionSetUp::No, nullptr},
      {"äöü", EncryptionSetUp::No, "At least 4 characters."}, // characters, not bytes
      {"äöüß", EncryptionSetUp::No, nullptr},
      {"", EncryptionSetUp::No, "At least 4 characters."},
      {"abcd", EncryptionSetUp::Yes, "At least 8 characters."},
      {"abcdefg", EncryptionSetUp::Yes, "At least 8 characters."},
      {"abcdefgh", EncryptionSetUp::Yes, nullptr},
  };
  for (const Case& c : cases) {
    const auto checked = checkAppPassword(c.password, c.encryption, i18n);
    EXPECT_EQ(checked.has_value(), c.refusal == nullptr) << c.password;
    // Code and message are checked only where a refusal was both expected and returned. A wrong
    // accept or refuse has already failed the check above.
    if (!checked && c.refusal) {
      EXPECT_EQ(checked.error().code, "app-password-too-short");
      EXPECT_EQ(checked.error().message, c.refusal) << c.password;
    }
  }
}

// The password forms as the user types: problems only for fields already typed in, and the buttons
// usable only for what the core would accept.
TEST_F(AppLockTest, PasswordFormsAreJudgedAsTyped)
{
  using enum PasswordPurpose;
  // problems are the messages shown for the draft. canSubmit says whether the main action is
  // allowed, and canUseCurrent whether the current password alone can be used, as when removing
  // the lock.
  struct Case {
    const char* what;
    PasswordDraft draft;
    PasswordPurpose purpose;
    bool passwordSet;
    EncryptionSetUp encryption;
    std::vector<std::string> problems;
    bool canSubmit;
    bool canUseCurrent;
  };
  const auto no = EncryptionSetUp::No;
  // The cases set out the rules. A missing repeat adds no mismatch problem, and a change while a
  // password is set needs the current one. canUseCurrent needs a set password and a typed current
  // entry. A new secret needs 8 characters whatever the encryption, and opening a secret accepts
  // any non-empty entry.
  const Case cases[] = {
      {"nothing typed", {}, appPassword, false, no, {}, false, false},
      {"too short", {.next = "abc"}, appPassword, false, no, {"At least 4 characters."}, false, false},
      {"characters, not bytes", {.next = "äöüß", .repeat = "äöüß"}, appPassword, false, no, {}, true, false},
      {"repeat differs",
       {.next = "abcd", .repeat = "abce"},
       appPassword,
       false,
       no,
       {"The two entries do not match."},
       false,
       false},
      {"both problems",
       {.next = "abc", .repeat = "abcd"},
       appPassword,
       false,
       no,
       {"At least 4 characters.", "The two entries do not match."},
       false,
       false},
      {"encryption asks for eight",
       {.current = "x", .next = "abcdefg", .repeat = "abcdefg"},
       appPassword,
       true,
       EncryptionSetUp::Yes,
       {"At least 8 characters."},
       false,
       true},
      {"a change needs the current password",
       {.next = "abcd", .repeat = "abcd"},
       appPassword,
       true,
       no,
       {},
       false,
       false},
      {"with it",
       {.current = "old", .next = "abcd", .repeat = "abcd"},
       appPassword,
       true,
       no,
       {},
       true,
       true},
      {"the current password alone removes", {.current = "old"}, appPassword, true, no, {}, false, true},
      {"a new secret needs eight",
       {.next = "short"},
       newSecret,
       false,
       no,
       {"The password needs at least 8 characters."},
       false,
       false},
      {"a new secret repeated wrongly",
       {.next = "long enough", .repeat = "long enougH"},
       newSecret,
       false,
       no,
       {"The two passwords do not match."},
       false,
       false},
      {"a new secret",
       {.next = "long enough", .repeat = "long enough"},
       newSecret,
       false,
       no,
       {},
       true,
       false},
      {"opening asks for anything", {.next = "x"}, openSecret, false, no, {}, true, false},
      {"but something", {}, openSecret, false, no, {}, false, false},
  };
  for (const Case& c : cases) {
    const auto view = judgePasswordDraft(c.draft, c.purpose, c.passwordSet, c.encryption, i18n);
    EXPECT_EQ(view.problems, c.problems) << c.what;
    EXPECT_EQ(view.canSubmit, c.canSubmit) << c.what;
    EXPECT_EQ(view.canUseCurrent, c.canUseCurrent) << c.what;
  }
}

TEST_F(AppLockTest, VerifierHasTheStoredFormat)
{
  // Without encryption this 11-character password passes the minimum of 4, so a verifier is made.
  const auto stored = makeAppLockVerifier("open sesame", EncryptionSetUp::No, i18n);
  ASSERT_TRUE(stored.has_value());
  const Json verifier = *parseJson(*stored);
  std::vector<std::string> names;
  for (const auto& [name, value] : verifier.items())
    names.push_back(name);
  // The order of the members is part of the stored format.
  EXPECT_EQ(names, (std::vector<std::string>{"v", "iterations", "salt", "hash"}));
  EXPECT_EQ(verifier.at("v"), 1);
  // The count written is 210000, and the recomputation below derives a 32-byte hash from it.
  EXPECT_EQ(verifier.at("iterations"), 210000);
  const auto salt = decodeBase64(verifier.at("salt").get<std::string>());
  ASSERT_TRUE(salt.has_value());
  EXPECT_EQ(salt->size(), 16u);
  // Anyone can check the verifier with plain PBKDF2 and the stored salt and count.
  EXPECT_EQ(decodeBase64(verifier.at("hash").get<std::string>()),
            pbkdf2Sha256("open sesame", *salt, 210000, 32));
}

TEST_F(AppLockTest, VerifiesOnlyTheRightPassword)
{
  const std::string stored = *makeAppLockVerifier("open sesame", EncryptionSetUp::No, i18n);
  EXPECT_TRUE(isAppPasswordSet(stored));
  EXPECT_TRUE(verifyAppPassword(stored, "open sesame"));
  EXPECT_FALSE(verifyAppPassword(stored, "open sesamE"));
  // An empty entry is refused like any other wrong one.
  EXPECT_FALSE(verifyAppPassword(stored, ""));
  EXPECT_TRUE(verifyAppPassword(std::nullopt, "anything")); // no app password set
}

TEST_F(AppLockTest, EachVerifierGetsANewSalt)
{
  const Json first = *parseJson(*makeAppLockVerifier("same password", EncryptionSetUp::No, i18n));
  const Json second = *parseJson(*makeAppLockVerifier("same password", EncryptionSetUp::No, i18n));
  // A fresh random salt makes the same password give different salts, and so different hashes.
  EXPECT_NE(first.at("salt"), second.at("salt"));
  EXPECT_NE(first.at("hash"), second.at("hash"));
}

TEST_F(AppLockTest, ShortPasswordsWriteNoVerifier)
{
  // Seven characters with encryption set up fall short of 8, so the length check's error comes
  // back instead of a verifier.
  const auto refused = makeAppLockVerifier("abcdefg", EncryptionSetUp::Yes, i18n);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "app-password-too-short");
}

TEST_F(AppLockTest, WhatCountsAsASetPassword)
{
  // A 16-byte salt and a 32-byte hash, the sizes a real verifier has.
  const std::string salt = encodeBase64(std::string(16, 's'));
  const std::string hash = encodeBase64(std::string(32, 'h'));
  struct Case {
    std::optional<std::string> stored;
    bool set;
  };
  // No password is set for a missing, unparsable, non-object or empty text, a missing salt, an
  // empty hash or zero iterations. A salt that is not Base64 or iterations given as text still
  // count as set.
  const Case cases[] = {
      {std::nullopt, false},
      {"", false},
      {"{", false},
      {"[]", false},
      {"{}", false},
      {R"({"v":1,"iterations":210000,"salt":")" + salt + R"(","hash":""})", false},
      {R"({"v":1,"iterations":210000,"hash":")" + hash + R"("})", false},
      {R"({"v":1,"iterations":0,"salt":")" + salt + R"(","hash":")" + hash + R"("})", false},
      {R"({"v":1,"iterations":210000,"salt":")" + salt + R"(","hash":")" + hash + R"("})", true},
      // Set, but damaged: the password is set and nothing opens it.
      {R"({"v":1,"iterations":210000,"salt":"not base64","hash":")" + hash + R"("})", true},
      {R"({"v":1,"iterations":"many","salt":")" + salt + R"(","hash":")" + hash + R"("})", true},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> stored = c.stored;
    EXPECT_EQ(isAppPasswordSet(stored), c.set) << c.stored.value_or("(none)");
    // verifyAppPassword succeeds exactly when no password is set. A wrong password cannot open a
    // real verifier, and nothing opens a damaged one.
    EXPECT_EQ(verifyAppPassword(stored, "password"), !c.set) << c.stored.value_or("(none)");
  }
}

} // namespace
} // namespace tallyhour
