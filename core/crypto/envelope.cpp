/*
 * Wraps JSON text in two envelope shapes: a plain one under a given key, and a password one that
 * also records the PBKDF2 salt and iteration count so that the key can be derived again. Sealing
 * goes through aesGcmSeal and writeBox; reading goes through a RecordReader that checks the
 * algorithm names, salt size, iteration range and the iv/ct pair before aesGcmOpen runs. The is…
 * predicates are quick shape tests that decode nothing, while the decrypt paths check fully and
 * report `invalid-envelope`.
 */
#include "core/crypto/envelope.hpp"

#include "core/base/base64.hpp"
#include "core/crypto/fields.hpp"
#include "core/crypto/passwords.hpp"

#include <cmath>

namespace tallyhour {
namespace {

constexpr std::string_view kInvalid = "invalid-envelope";

bool isText(const Json& object, std::string_view name)
{
  const auto found = object.find(name);
  return found != object.end() && found->is_string();
}

bool hasText(const Json& object, std::string_view name, std::string_view expected)
{
  // isText runs first, so get_ref is only reached on a member that is a string.
  return isText(object, name) && object.find(name)->get_ref<const std::string&>() == expected;
}

// Both password encryptions end here; they differ only in where the key, salt and iteration count
// come from.
[[nodiscard]] Result<Json> passwordEnvelope(std::string_view jsonText, const SecretKey& key,
                                            std::uint32_t iterations, std::string_view salt)
{
  auto box = TRY(aesGcmSeal(key, jsonText));
  Json envelope = Json::object();
  envelope["enc"] = kCipherName;
  envelope["kdf"] = kKdfName;
  envelope["iterations"] = iterations;
  envelope["salt"] = encodeBase64(salt);
  writeBox(envelope, box);
  return envelope;
}

struct PasswordEnvelopeFields {
  std::uint32_t iterations;
  std::string salt;
  SealedBox box;
};

[[nodiscard]] Result<PasswordEnvelopeFields> readPasswordEnvelope(const Json& envelope)
{
  const RecordReader reader(envelope, kInvalid, "Password envelope");
  // `enc` is checked before `kdf`, and the first mismatch refuses the envelope.
  for (const auto& [name, expected] : {std::pair{"enc", kCipherName}, std::pair{"kdf", kKdfName}}) {
    TRY(reader.expectText(name, expected));
  }
  auto iterations = TRY(reader.iterations());
  // The salt must decode to kSaltSize bytes, which is stricter than isPasswordEnvelope, where any
  // text passes.
  auto salt = TRY(reader.bytes("salt", kSaltSize));
  auto box = TRY(reader.box());
  return PasswordEnvelopeFields{iterations, std::move(salt), std::move(box)};
}

} // namespace

bool isEnvelope(const Json& value)
{
  return value.is_object() && hasText(value, "enc", kCipherName) && isText(value, "iv") &&
         isText(value, "ct");
}

bool isPasswordEnvelope(const Json& value)
{
  if (!isEnvelope(value) || !hasText(value, "kdf", kKdfName) || !isText(value, "salt"))
    return false;
  const auto iterations = value.find("iterations");
  // Only finiteness is tested here: `iterations` 310000.5 passes this shape test but is refused by
  // readPasswordEnvelope when decrypting.
  return iterations != value.end() && iterations->is_number() && std::isfinite(iterations->get<double>());
}

[[nodiscard]] Result<Json> encryptData(std::string_view jsonText, const SecretKey& key)
{
  auto box = TRY(aesGcmSeal(key, jsonText));
  Json envelope = Json::object();
  // `v` is written but decryptData does not read it.
  envelope["v"] = 1;
  envelope["enc"] = kCipherName;
  writeBox(envelope, box);
  return envelope;
}

[[nodiscard]] Result<std::string> decryptData(const Json& envelope, const SecretKey& key)
{
  const RecordReader reader(envelope, kInvalid, "Encrypted data");
  TRY(reader.expectText("enc", kCipherName));
  const auto box = TRY(reader.box());
  return aesGcmOpen(key, box);
}

[[nodiscard]] Result<Json> encryptForPassword(std::string_view jsonText, std::string_view password,
                                              const I18n& i18n)
{
  auto made = TRY(newPasswordKey(password, i18n));
  // Each call draws a new salt, so encrypting the same text twice with the same password uses two
  // different keys.
  return passwordEnvelope(jsonText, made.key, kDataKeyIterations, made.salt);
}

[[nodiscard]] Result<Json> encryptWithLoadedKey(std::string_view jsonText, const DataEncryption* loaded)
{
  if (!loaded)
    return fail("data-encryption-not-active", "Data encryption is not active: no data key is loaded");
  // Naming the loaded key's own salt and count means that deriving from the password with them
  // rebuilds this same key.
  return passwordEnvelope(jsonText, loaded->key, loaded->params.iterations, loaded->params.salt);
}

[[nodiscard]] Result<std::string> decryptPasswordEnvelope(const Json& envelope, std::string_view password)
{
  auto fields = TRY(readPasswordEnvelope(envelope));
  // The slow derivation comes only after the envelope has passed every check, and its count is
  // already bounded by kMaxIterations.
  auto key = TRY(deriveKey(password, fields.salt, fields.iterations));
  return aesGcmOpen(key, fields.box);
}

[[nodiscard]] Result<std::string> decryptPasswordEnvelope(const Json& envelope, const SecretKey& key)
{
  // The envelope's salt and count are checked for form but not compared with the key;
  // sameParameters answers whether they match.
  const auto fields = TRY(readPasswordEnvelope(envelope));
  return aesGcmOpen(key, fields.box);
}

bool sameParameters(const Json& envelope, const DataCryptoParams& params)
{
  const auto fields = readPasswordEnvelope(envelope);
  // A malformed envelope gives false rather than an error.
  return fields && fields->iterations == params.iterations && fields->salt == params.salt;
}

} // namespace tallyhour
