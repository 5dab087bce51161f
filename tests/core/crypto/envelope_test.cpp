/*
 * Tests the two encrypted envelope forms. The key envelope from encryptData carries v, enc, iv and
 * ct. The password envelope from encryptForPassword or encryptWithLoadedKey carries kdf,
 * iterations and salt instead of v, so a password can derive the key. Both use AES-256-GCM with a
 * fresh nonce each time, so tampering or a wrong key fails as decryption-failed. A misshapen
 * envelope fails earlier as invalid-envelope, with the member named in the error's field detail,
 * while isEnvelope and isPasswordEnvelope judge shape alone.
 */
#include "core/crypto/envelope.hpp"

#include "core/base/base64.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tallyhour {
namespace {

// The text holds non-ASCII characters, so its byte length, not its character count, sets the
// ciphertext length.
const std::string kState = R"({"version":6,"projects":[{"id":"project-1","name":"Website – Müller"}]})";

// Fills all SecretKey::size bytes with one character, so different fills give different keys. The
// dereference relies on fromBytes accepting a string of exactly that size.
SecretKey testKey(char fill = 'k')
{
  return std::move(*SecretKey::fromBytes(std::string(SecretKey::size, fill)));
}

// Returns the error code, or (success), so EXPECT_EQ can show either outcome as text.
std::string errorCode(const Result<std::string>& result)
{
  return result ? "(success)" : result.error().code;
}

// (none) marks an error with no field detail, as for an envelope that is not an object.
std::string errorField(const Result<std::string>& result)
{
  if (result)
    return "(success)";
  const auto field = result.error().details.find("field");
  return field == result.error().details.end() ? "(none)" : field->second;
}

TEST(StoredEnvelope, HasExactlyTheStoredFieldsAndDecryptsToTheText)
{
  const SecretKey key = testKey();
  const auto envelope = encryptData(kState, key);
  ASSERT_TRUE(envelope.has_value());

  std::vector<std::string> names;
  for (const auto& [name, value] : envelope->items())
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"v", "enc", "iv", "ct"}));
  EXPECT_EQ(envelope->at("v"), 1);
  EXPECT_EQ(envelope->at("enc"), "aes-256-gcm");
  EXPECT_EQ(decodeBase64(envelope->at("iv").get<std::string>())->size(), kNonceSize);
  // GCM adds no padding: ct is the plaintext bytes followed by a tag of kTagSize bytes.
  EXPECT_EQ(decodeBase64(envelope->at("ct").get<std::string>())->size(), kState.size() + kTagSize);
  EXPECT_TRUE(isEnvelope(*envelope));
  EXPECT_FALSE(isPasswordEnvelope(*envelope));

  EXPECT_EQ(decryptData(*envelope, key), kState);
}

TEST(StoredEnvelope, TwoEncryptionsOfTheSameDataDifferInIvAndCt)
{
  const SecretKey key = testKey();
  const auto first = encryptData(kState, key);
  const auto second = encryptData(kState, key);
  ASSERT_TRUE(first && second);
  // A new iv each time makes the ciphertexts differ, yet both open to the same text.
  EXPECT_NE(first->at("iv"), second->at("iv"));
  EXPECT_NE(first->at("ct"), second->at("ct"));
  EXPECT_EQ(decryptData(*first, key), decryptData(*second, key));
}

TEST(StoredEnvelope, WrongKeyOrAlteredCiphertextIsAClearError)
{
  const SecretKey key = testKey();
  const Json envelope = *encryptData(kState, key);

  EXPECT_EQ(errorCode(decryptData(envelope, testKey('x'))), "decryption-failed");

  std::string ct = *decodeBase64(envelope.at("ct").get<std::string>());
  for (std::size_t at : {std::size_t{0}, ct.size() - 1}) { // first ciphertext byte, last tag byte
    Json altered = envelope;
    std::string bytes = ct;
    // Flipping one bit in either place must break authentication, not yield altered text.
    bytes[at] ^= 0x20;
    altered["ct"] = encodeBase64(bytes);
    EXPECT_EQ(errorCode(decryptData(altered, key)), "decryption-failed") << at;
  }
}

TEST(StoredEnvelope, MalformedEnvelopesAreRefusedNamingTheMember)
{
  const SecretKey key = testKey();
  const Json valid = *encryptData(kState, key);
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* field;
  };
  // enc must be exactly aes-256-gcm. iv must be standard Base64 of kNonceSize bytes, and ct
  // standard Base64 at least a tag long. URL-safe characters count as not Base64.
  const Case cases[] = {
      {"not an object", [](Json& e) { e = "envelope"; }, "(none)"},
      {"an array", [](Json& e) { e = Json::array(); }, "(none)"},
      {"no enc", [](Json& e) { e.erase("enc"); }, "enc"},
      {"other cipher", [](Json& e) { e["enc"] = "aes-128-gcm"; }, "enc"},
      {"enc not a text", [](Json& e) { e["enc"] = 256; }, "enc"},
      {"no iv", [](Json& e) { e.erase("iv"); }, "iv"},
      {"iv a number", [](Json& e) { e["iv"] = 12; }, "iv"},
      {"iv not Base64", [](Json& e) { e["iv"] = "not base64!"; }, "iv"},
      {"iv URL-safe Base64", [](Json& e) { e["iv"] = "____________----"; }, "iv"},
      {"iv of 16 bytes", [](Json& e) { e["iv"] = encodeBase64(std::string(16, 'i')); }, "iv"},
      {"no ct", [](Json& e) { e.erase("ct"); }, "ct"},
      {"ct an array", [](Json& e) { e["ct"] = Json::array({"a"}); }, "ct"},
      {"ct not Base64", [](Json& e) { e["ct"] = "abc"; }, "ct"},
      {"ct shorter than a tag", [](Json& e) { e["ct"] = encodeBase64(std::string(15, 'c')); }, "ct"},
  };
  for (const Case& c : cases) {
    Json envelope = valid;
    c.change(envelope);
    const auto result = decryptData(envelope, key);
    EXPECT_EQ(errorCode(result), "invalid-envelope") << c.name;
    EXPECT_EQ(errorField(result), c.field) << c.name;
    if (!result) {
      // Every refusal carries a readable message besides its code.
      EXPECT_FALSE(result.error().message.empty()) << c.name;
    }
  }
}

TEST(EnvelopeRecognition, FollowsTheShapeOfEachForm)
{
  struct Case {
    const char* json;
    bool envelope;
    bool passwordEnvelope;
  };
  // isEnvelope needs enc to be exactly lowercase aes-256-gcm and iv and ct to be texts, with v
  // optional. isPasswordEnvelope also needs kdf pbkdf2-sha256, a numeric iterations and a salt.
  // Contents are not decoded, so one-letter iv and ct pass.
  const Case cases[] = {
      {R"({"v":1,"enc":"aes-256-gcm","iv":"a","ct":"b"})", true, false},
      {R"({"enc":"aes-256-gcm","iv":"a","ct":"b"})", true, false},
      {R"({"enc":"aes-256-gcm","kdf":"pbkdf2-sha256","iterations":310000,"salt":"s","iv":"a","ct":"b"})",
       true, true},
      {R"({"enc":"aes-256-gcm","kdf":"pbkdf2-sha256","iterations":"310000","salt":"s","iv":"a","ct":"b"})",
       true, false},
      {R"({"enc":"aes-256-gcm","kdf":"pbkdf2-sha256","iterations":310000,"iv":"a","ct":"b"})", true, false},
      {R"({"enc":"aes-256-gcm","kdf":"scrypt","iterations":310000,"salt":"s","iv":"a","ct":"b"})", true,
       false},
      {R"({"enc":"AES-256-GCM","iv":"a","ct":"b"})", false, false},
      {R"({"enc":"aes-256-gcm","iv":1,"ct":"b"})", false, false},
      {R"({"enc":"aes-256-gcm","iv":"a"})", false, false},
      {R"({"version":6,"projects":[]})", false, false},
      {R"(["aes-256-gcm"])", false, false},
      {R"("aes-256-gcm")", false, false},
  };
  for (const Case& c : cases) {
    const Json value = *parseJson(c.json);
    EXPECT_EQ(isEnvelope(value), c.envelope) << c.json;
    EXPECT_EQ(isPasswordEnvelope(value), c.passwordEnvelope) << c.json;
  }
}

class PasswordEnvelopeTest : public ::testing::Test {
protected:
  I18n i18n{Language::en};
};

TEST_F(PasswordEnvelopeTest, OpensWithThePasswordAndNotWithAnotherOne)
{
  const auto envelope = encryptForPassword(kState, "correct horse", i18n);
  ASSERT_TRUE(envelope.has_value());
  std::vector<std::string> names;
  for (const auto& [name, value] : envelope->items())
    names.push_back(name);
  // There is no v member: the password form lists kdf, iterations and salt between enc and iv.
  EXPECT_EQ(names, (std::vector<std::string>{"enc", "kdf", "iterations", "salt", "iv", "ct"}));
  EXPECT_EQ(envelope->at("kdf"), "pbkdf2-sha256");
  EXPECT_EQ(envelope->at("iterations"), 310000);
  EXPECT_EQ(decodeBase64(envelope->at("salt").get<std::string>())->size(), kSaltSize);
  EXPECT_TRUE(isPasswordEnvelope(*envelope));

  EXPECT_EQ(decryptPasswordEnvelope(*envelope, "correct horse"), kState);
  // A one-letter change in the password derives another key, which fails authentication.
  EXPECT_EQ(errorCode(decryptPasswordEnvelope(*envelope, "correct horsE")), "decryption-failed");
}

TEST_F(PasswordEnvelopeTest, PasswordsShorterThanEightCharactersAreRefused)
{
  const auto refused = encryptForPassword(kState, "1234567", i18n);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "data-encryption-password-too-short");
  EXPECT_EQ(refused.error().message, "The password needs at least 8 characters.");
}

TEST_F(PasswordEnvelopeTest, LoadedKeyMakesEnvelopesTheDataPasswordOpens)
{
  // Without a loaded data key nothing is encrypted.
  EXPECT_EQ(encryptWithLoadedKey(kState, nullptr).error().code, "data-encryption-not-active");

  auto loaded = createDataKey("data password", i18n);
  ASSERT_TRUE(loaded.has_value());
  const auto envelope = encryptWithLoadedKey(kState, &*loaded);
  ASSERT_TRUE(envelope.has_value());
  // The envelope reuses the loaded key's salt and iteration count, so the data password derives
  // that same key again.
  EXPECT_EQ(envelope->at("iterations"), loaded->params.iterations);
  EXPECT_EQ(decodeBase64(envelope->at("salt").get<std::string>()), loaded->params.salt);
  EXPECT_TRUE(sameParameters(*envelope, loaded->params));

  // decryptPasswordEnvelope accepts either the derived key or the password.
  EXPECT_EQ(decryptPasswordEnvelope(*envelope, loaded->key), kState);
  EXPECT_EQ(decryptPasswordEnvelope(*envelope, "data password"), kState);
}

TEST_F(PasswordEnvelopeTest, SameParametersComparesSaltAndIterations)
{
  // Only iterations and salt are compared, so the check is left empty.
  const DataCryptoParams params{310000, std::string(kSaltSize, 's'), {}};
  Json envelope = *parseJson(R"({"enc":"aes-256-gcm","kdf":"pbkdf2-sha256","iterations":310000})");
  envelope["salt"] = encodeBase64(params.salt);
  envelope["iv"] = encodeBase64(std::string(kNonceSize, 'i'));
  envelope["ct"] = encodeBase64(std::string(kTagSize, 'c'));
  ASSERT_TRUE(sameParameters(envelope, params));

  struct Case {
    const char* name;
    std::function<void(Json&)> change;
  };
  const Case cases[] = {
      {"other salt", [](Json& e) { e["salt"] = encodeBase64(std::string(kSaltSize, 't')); }},
      {"other iterations", [](Json& e) { e["iterations"] = 210000; }},
      {"no salt", [](Json& e) { e.erase("salt"); }},
      {"not an envelope", [](Json& e) { e = Json::object(); }},
  };
  for (const Case& c : cases) {
    Json changed = envelope;
    c.change(changed);
    EXPECT_FALSE(sameParameters(changed, params)) << c.name;
  }
}

TEST_F(PasswordEnvelopeTest, MalformedPasswordEnvelopesAreRefusedBeforeAnyKeyIsDerived)
{
  const SecretKey key = testKey();
  // A key envelope turned into the password form by hand. Opening it with the key succeeds despite
  // an arbitrary salt, so that path derives nothing, yet it still validates kdf, iterations and
  // salt.
  Json valid = *encryptData(kState, key);
  valid.erase("v");
  valid["kdf"] = "pbkdf2-sha256";
  valid["iterations"] = 310000;
  valid["salt"] = encodeBase64(std::string(kSaltSize, 's'));
  ASSERT_EQ(decryptPasswordEnvelope(valid, key), kState);

  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* field;
  };
  // iterations must be a positive whole number within a limit that 4,000,000,000 exceeds. salt
  // must be Base64 of kSaltSize bytes and kdf must be pbkdf2-sha256. enc and iv keep their
  // key-envelope rules.
  const Case cases[] = {
      {"no kdf", [](Json& e) { e.erase("kdf"); }, "kdf"},
      {"other kdf", [](Json& e) { e["kdf"] = "argon2id"; }, "kdf"},
      {"no iterations", [](Json& e) { e.erase("iterations"); }, "iterations"},
      {"iterations as text", [](Json& e) { e["iterations"] = "310000"; }, "iterations"},
      {"zero iterations", [](Json& e) { e["iterations"] = 0; }, "iterations"},
      {"negative iterations", [](Json& e) { e["iterations"] = -5; }, "iterations"},
      {"fractional iterations", [](Json& e) { e["iterations"] = 1.5; }, "iterations"},
      {"endless iterations", [](Json& e) { e["iterations"] = 4'000'000'000.0; }, "iterations"},
      {"no salt", [](Json& e) { e.erase("salt"); }, "salt"},
      {"salt not Base64", [](Json& e) { e["salt"] = "%%%%"; }, "salt"},
      {"salt of 8 bytes", [](Json& e) { e["salt"] = encodeBase64("12345678"); }, "salt"},
      {"other cipher", [](Json& e) { e["enc"] = "chacha20-poly1305"; }, "enc"},
      {"iv of 8 bytes", [](Json& e) { e["iv"] = encodeBase64("12345678"); }, "iv"},
  };
  for (const Case& c : cases) {
    Json envelope = valid;
    c.change(envelope);
    const auto withKey = decryptPasswordEnvelope(envelope, key);
    EXPECT_EQ(errorCode(withKey), "invalid-envelope") << c.name;
    EXPECT_EQ(errorField(withKey), c.field) << c.name;
    // The password path reads the envelope the same way.
    EXPECT_EQ(errorField(decryptPasswordEnvelope(envelope, "any password")), c.field) << c.name;
  }
}

} // namespace
} // namespace tallyhour
