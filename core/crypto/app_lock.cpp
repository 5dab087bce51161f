/*
 * Makes and checks the app password's verifier record. makeAppLockVerifier runs checkAppPassword,
 * draws a fresh salt, derives the hash with PBKDF2 and writes the JSON text. isAppPasswordSet only
 * checks that the needed fields are present and non-empty. verifyAppPassword reads those fields
 * back through RecordReader, derives again and compares the result.
 */
#include "core/crypto/app_lock.hpp"

#include "core/base/base64.hpp"
#include "core/crypto/fields.hpp"
#include "core/crypto/primitives.hpp"
#include "core/json/json.hpp"

namespace tallyhour {
namespace {

constexpr std::size_t kHashSize = 32;

bool nonEmpty(const Json& object, std::string_view name)
{
  const auto found = object.find(name);
  if (found == object.end() || found->is_null())
    return false;
  if (found->is_string())
    return !found->get_ref<const std::string&>().empty();
  // A number counts as set when it is non-zero; any other non-null type, even false or an empty
  // array, counts as set.
  return !found->is_number() || found->get<double>() != 0;
}

} // namespace

[[nodiscard]] Result<std::string> makeAppLockVerifier(std::string_view password, EncryptionSetUp encryption,
                                                      const I18n& i18n)
{
  TRY(checkAppPassword(password, encryption, i18n));
  auto salt = randomBytes(kSaltSize);
  if (!salt)
    return std::unexpected(salt.error());
  auto hash = pbkdf2Sha256(password, *salt, kAppLockIterations, kHashSize);
  if (!hash)
    return std::unexpected(hash.error());
  Json verifier = Json::object();
  verifier["v"] = 1;
  verifier["iterations"] = kAppLockIterations;
  verifier["salt"] = encodeBase64(*salt);
  verifier["hash"] = encodeBase64(*hash);
  return dumpJson(verifier);
}

bool isAppPasswordSet(std::optional<std::string_view> stored)
{
  if (!stored)
    return false;
  const auto verifier = parseJson(*stored);
  return verifier && verifier->is_object() && nonEmpty(*verifier, "hash") && nonEmpty(*verifier, "salt") &&
         nonEmpty(*verifier, "iterations");
}

bool verifyAppPassword(std::optional<std::string_view> stored, std::string_view password)
{
  if (!isAppPasswordSet(stored))
    return true;
  // isAppPasswordSet has just parsed the same text, so this parse succeeds.
  const Json verifier = *parseJson(*stored);
  const RecordReader reader(verifier, "invalid-app-lock", "App-lock verifier");
  const auto salt = reader.bytes("salt", kSaltSize);
  const auto iterations = reader.iterations();
  const auto hash = reader.bytes("hash", kHashSize);
  if (!salt || !iterations || !hash)
    return false;
  const auto derived = pbkdf2Sha256(password, *salt, *iterations, kHashSize);
  // A failed derivation also counts as a wrong password.
  return derived && constantTimeEqual(*derived, *hash);
}

} // namespace tallyhour
