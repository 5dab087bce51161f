/*
 * Turns a password into the data key and keeps the record needed to open it again. Creation draws
 * a new salt, derives the key and seals a fixed check text under it, and the parameters are
 * written as JSON with the sealed check nested as its own object. Unlocking first tests cheaply
 * whether the stored record is set up, then parses it fully, derives the key again from the stored
 * salt and count, and accepts the key only if opening the check gives back the check text. Errors
 * from parsing, derivation and sealing pass up unchanged through TRY.
 */
#include "core/crypto/data_key.hpp"

#include "core/base/base64.hpp"
#include "core/crypto/fields.hpp"
#include "core/crypto/passwords.hpp"
#include "core/json/json.hpp"

namespace tallyhour {
namespace {

// Any constant would do; it must never change, or no stored key could be unlocked again.
constexpr std::string_view kCheckText = "tallyhour-data-key-check-v1";

} // namespace

std::string dataCryptoParamsText(const DataCryptoParams& params)
{
  Json check = Json::object();
  // The check is its own nested object, so parsing reads it through a second RecordReader whose
  // messages name `check`.
  writeBox(check, params.check);
  Json record = Json::object();
  record["v"] = 1;
  record["iterations"] = params.iterations;
  record["salt"] = encodeBase64(params.salt);
  record["check"] = std::move(check);
  return dumpJson(record);
}

[[nodiscard]] Result<DataCryptoParams> parseDataCryptoParams(std::string_view text)
{
  auto record = parseJson(text);
  if (!record)
    return fail("invalid-encryption-parameters", "Encryption parameters are not valid JSON");
  const RecordReader reader(*record, "invalid-encryption-parameters", "Encryption parameters");
  // Members are read in this order and the first malformed one stops parsing, so a record with bad
  // iterations and a bad salt reports only iterations.
  auto iterations = TRY(reader.iterations());
  auto salt = TRY(reader.bytes("salt", kSaltSize));
  const auto checkReader = TRY(reader.object("check"));
  auto check = TRY(checkReader.box());
  return DataCryptoParams{iterations, std::move(salt), std::move(check)};
}

// Tests only that the three members are present and not null, never their types, so a record that
// passes here can still fail parseDataCryptoParams.
bool isDataEncryptionSetUp(std::optional<std::string_view> stored)
{
  if (!stored)
    return false;
  const auto record = parseJson(*stored);
  if (!record || !record->is_object())
    return false;
  // A member holding JSON null counts as absent.
  for (const std::string_view name : {"salt", "iterations", "check"}) {
    const auto found = record->find(name);
    if (found == record->end() || found->is_null())
      return false;
  }
  return true;
}

[[nodiscard]] Result<SaltedKey> newPasswordKey(std::string_view password, const I18n& i18n)
{
  // The length check runs first, so a short password costs neither random bytes nor the slow
  // derivation.
  TRY(checkEncryptionPassword(password, i18n));
  auto salt = TRY(randomBytes(kSaltSize));
  auto key = TRY(deriveKey(password, salt, kDataKeyIterations));
  return SaltedKey{std::move(salt), std::move(key)};
}

[[nodiscard]] Result<DataEncryption> createDataKey(std::string_view password, const I18n& i18n)
{
  auto made = TRY(newPasswordKey(password, i18n));
  auto check = TRY(aesGcmSeal(made.key, kCheckText));
  return DataEncryption{std::move(made.key), {kDataKeyIterations, std::move(made.salt), std::move(check)}};
}

[[nodiscard]] Result<std::optional<DataEncryption>> unlockDataKey(std::optional<std::string_view> stored,
                                                                  std::string_view password, const I18n& i18n)
{
  if (!isDataEncryptionSetUp(stored))
    return std::nullopt;
  // Once the record counts as set up, damage is an error rather than nothing: a `salt` of the
  // wrong size fails here with `invalid-encryption-parameters`.
  auto params = TRY(parseDataCryptoParams(*stored));
  auto key = TRY(deriveKey(password, params.salt, params.iterations));
  const auto check = aesGcmOpen(key, params.check);
  // `decryption-failed` is what a wrong password produces and becomes `wrong-password` below; any
  // other failure, such as `crypto-failure`, is passed up as it is.
  if (!check && check.error().code != "decryption-failed")
    return std::unexpected(check.error());
  // A check that opens but holds some other text is also treated as a wrong password.
  if (!check || *check != kCheckText)
    return fail("wrong-password", i18n.t("security.wrongPassword"));
  return DataEncryption{std::move(key), std::move(params)};
}

} // namespace tallyhour
