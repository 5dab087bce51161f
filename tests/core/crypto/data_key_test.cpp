/*
 * Tests the data encryption key. createDataKey derives a key from a password and returns it with
 * the parameters needed to derive it again. dataCryptoParamsText and parseDataCryptoParams write
 * and read those parameters as JSON, and unlockDataKey rebuilds the key from the stored text and a
 * password. The parameters hold an iteration count, a salt and a check: an encrypted value whose
 * decryption tells a right password from a wrong one. unlockDataKey returns an error for a wrong
 * password or damaged parameters, an empty result when nothing is set up, and the key otherwise.
 */
#include "core/crypto/data_key.hpp"

#include "core/base/base64.hpp"
#include "core/crypto/envelope.hpp"
#include "core/json/json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tallyhour {
namespace {

class DataKeyTest : public ::testing::Test {
protected:
  I18n i18n{Language::en};
};

TEST_F(DataKeyTest, ParametersHaveTheStoredFormatAndRoundTrip)
{
  const auto created = createDataKey("long enough", i18n);
  ASSERT_TRUE(created.has_value());
  const std::string text = dataCryptoParamsText(created->params);
  const Json record = *parseJson(text);
  std::vector<std::string> names;
  for (const auto& [name, value] : record.items())
    names.push_back(name);
  // The stored members come in the order v, iterations, salt, check. The check holds a 12-byte iv
  // and a ct text.
  EXPECT_EQ(names, (std::vector<std::string>{"v", "iterations", "salt", "check"}));
  EXPECT_EQ(record.at("v"), 1);
  EXPECT_EQ(record.at("iterations"), 310000);
  EXPECT_EQ(decodeBase64(record.at("salt").get<std::string>())->size(), 16u);
  EXPECT_EQ(decodeBase64(record.at("check").at("iv").get<std::string>())->size(), 12u);
  EXPECT_TRUE(record.at("check").at("ct").is_string());

  EXPECT_TRUE(isDataEncryptionSetUp(text));
  // Parsing the text gives back the same parameters that were written.
  EXPECT_EQ(parseDataCryptoParams(text), created->params);
}

TEST_F(DataKeyTest, UnlockingGivesTheSameKeyForTheRightPasswordOnly)
{
  auto created = createDataKey("long enough", i18n);
  ASSERT_TRUE(created.has_value());
  const std::string stored = dataCryptoParamsText(created->params);
  // Data encrypted with the created key must open with the key unlocked later, which shows both
  // derivations agree.
  const Json envelope = *encryptData(R"({"version":6})", created->key);

  auto unlocked = unlockDataKey(stored, "long enough", i18n);
  // Success needs both layers: no error, and a key rather than an empty result.
  ASSERT_TRUE(unlocked.has_value() && unlocked->has_value());
  EXPECT_EQ(decryptData(envelope, (*unlocked)->key), R"({"version":6})");
  EXPECT_EQ((*unlocked)->params, created->params);

  const auto wrong = unlockDataKey(stored, "long enougH", i18n);
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().code, "wrong-password");
  EXPECT_EQ(wrong.error().message, "Wrong password.");
}

TEST_F(DataKeyTest, ACheckMadeWithAnotherPasswordIsAWrongPassword)
{
  const auto mine = createDataKey("my password", i18n);
  const auto theirs = createDataKey("their password", i18n);
  ASSERT_TRUE(mine && theirs);
  DataCryptoParams mixed = mine->params;
  // This keeps my salt and iterations but takes their check. The key derived from my password is
  // correct, yet it cannot open their check.
  mixed.check = theirs->params.check;

  const auto unlocked = unlockDataKey(dataCryptoParamsText(mixed), "my password", i18n);
  ASSERT_FALSE(unlocked.has_value());
  EXPECT_EQ(unlocked.error().message, "Wrong password.");
}

TEST_F(DataKeyTest, EachKeyGetsANewSaltAndCheck)
{
  const auto first = createDataKey("same password", i18n);
  const auto second = createDataKey("same password", i18n);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->params.salt, second->params.salt);
  // Even with the same password, the new salt gives a different key, so one key's envelope fails
  // to decrypt with the other.
  EXPECT_NE(first->params.check, second->params.check);
  const Json envelope = *encryptData("{}", first->key);
  EXPECT_EQ(decryptData(envelope, second->key).error().code, "decryption-failed");
}

TEST_F(DataKeyTest, PasswordsShorterThanEightCharactersAreRefused)
{
  const auto refused = createDataKey("seven c", i18n);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "data-encryption-password-too-short");
  EXPECT_EQ(refused.error().message, "The password needs at least 8 characters.");
  // Eight characters, the space included, is the shortest password that passes.
  EXPECT_TRUE(createDataKey("eight ch", i18n).has_value());
}

TEST_F(DataKeyTest, NothingToUnlockWithoutParameters)
{
  // Absent, empty, null, unparsable and non-object texts, and objects lacking check or iterations,
  // all count as not set up.
  const std::optional<std::string> cases[] = {
      std::nullopt,
      "",
      "null",
      "{",
      "[]",
      R"({"v":1,"iterations":310000,"salt":"c2FsdA=="})",
      R"({"v":1,"salt":"c2FsdA==","check":{}})",
  };
  for (const auto& stored : cases) {
    const std::optional<std::string_view> text = stored;
    EXPECT_FALSE(isDataEncryptionSetUp(text)) << stored.value_or("(none)");
    const auto unlocked = unlockDataKey(text, "long enough", i18n);
    // Not set up is not an error: the outer result succeeds and holds no key.
    ASSERT_TRUE(unlocked.has_value()) << stored.value_or("(none)");
    EXPECT_FALSE(unlocked->has_value()) << stored.value_or("(none)");
  }
}

TEST_F(DataKeyTest, DamagedParametersAreRefusedNamingTheMember)
{
  // A valid parameter set: 310000 iterations, a 16-byte salt, and a check with a 12-byte iv and an
  // 18-byte ct. Each case damages one member.
  const Json valid = *parseJson(
      dataCryptoParamsText({310000, std::string(16, 's'), {std::string(12, 'i'), std::string(16 + 2, 'c')}}));
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* field;
  };
  const Case cases[] = {
      {"salt not Base64", [](Json& p) { p["salt"] = "salt!"; }, "salt"},
      {"salt of 4 bytes", [](Json& p) { p["salt"] = "c2FsdA=="; }, "salt"},
      {"iterations as text", [](Json& p) { p["iterations"] = "310000"; }, "iterations"},
      {"check not an object", [](Json& p) { p["check"] = "check"; }, "check"},
      {"check without iv", [](Json& p) { p["check"].erase("iv"); }, "iv"},
      {"check ct too short", [](Json& p) { p["check"]["ct"] = encodeBase64("short"); }, "ct"},
  };
  for (const Case& c : cases) {
    Json params = valid;
    c.change(params);
    const std::string text = dumpJson(params);
    // The damage keeps the record recognised as set up, so unlocking must report it rather than
    // treat encryption as absent.
    ASSERT_TRUE(isDataEncryptionSetUp(text)) << c.name;
    const auto unlocked = unlockDataKey(text, "long enough", i18n);
    ASSERT_FALSE(unlocked.has_value()) << c.name;
    EXPECT_EQ(unlocked.error().code, "invalid-encryption-parameters") << c.name;
    // The field detail names the innermost member at fault, such as iv or ct, not check.
    EXPECT_EQ(unlocked.error().details.at("field"), c.field) << c.name;
  }
}

} // namespace
} // namespace tallyhour
