/*
 * Wraps OpenSSL for the cryptography this program uses: PBKDF2-HMAC-SHA-256 derivation,
 * AES-256-GCM sealing and opening, random bytes and constant-time comparison. SecretKey is a
 * move-only holder of 32 key bytes allocated from OpenSSL's secure heap and wiped when freed.
 * KeyMaterial is the only code here that reaches into a key's bytes; deriveKey writes the derived
 * key straight into them, so it never passes through an ordinary string. Each OpenSSL failure
 * becomes `crypto-failure` naming the step and the first queued reason, except a failed GCM tag
 * check, which is `decryption-failed`.
 */
#include "core/crypto/primitives.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <memory>
#include <new>
#include <utility>

namespace tallyhour {

// The one place that touches key bytes.
class KeyMaterial {
public:
  // A zero-filled key whose bytes deriveKey then overwrites.
  static SecretKey blank() { return SecretKey(); }
  static unsigned char* bytes(SecretKey& key)
  {
    // Moved-from keys hold null; the assert guards this only in builds where asserts are on.
    assert(key.bytes_ && "key used after it was moved from");
    return key.bytes_;
  }
  static const unsigned char* bytes(const SecretKey& key)
  {
    assert(key.bytes_ && "key used after it was moved from");
    return key.bytes_;
  }
};

namespace {

// Lets unique_ptr call the OpenSSL free function given as the template argument, so fetched
// algorithms and contexts are freed on every return path.
template <auto Free> struct Deleter {
  template <class T> void operator()(T* pointer) const { Free(pointer); }
};
using KdfPtr = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF_free>>;
using KdfContextPtr = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX_free>>;
using CipherPtr = std::unique_ptr<EVP_CIPHER, Deleter<EVP_CIPHER_free>>;
using CipherContextPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;

std::unexpected<Error> cryptoFailure(std::string_view step)
{
  std::string message = "OpenSSL failed: " + std::string(step);
  // Only the first queued error reaches the message; clearing the queue afterwards keeps stale
  // reasons out of later failures.
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    message += " (" + std::string(reason) + ")";
  }
  ERR_clear_error();
  return fail("crypto-failure", std::move(message));
}

[[nodiscard]] Result<void> pbkdf2Into(std::string_view password, std::string_view salt,
                                      std::uint32_t iterations, unsigned char* out, std::size_t length)
{
  // Iteration counts read from records are already bounded to 1 to kMaxIterations by RecordReader.
  assert(iterations >= 1 && "PBKDF2 needs at least one iteration");
  const KdfPtr kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr));
  const KdfContextPtr context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!context)
    return cryptoFailure("PBKDF2 is not available");
  // A 64-bit copy, because the iteration parameter is built as uint64 and takes its address.
  std::uint64_t rounds = iterations;
  // Plain PKCS #5 behaviour: OpenSSL's SP 800-132 minimums would refuse the published test vectors
  // (4-byte salts, one iteration); the sizes this program stores are checked where it reads them.
  int pkcs5 = 1;
  // A writable array because the parameter constructor takes char*; a size of 0 lets OpenSSL
  // measure the string up to its terminator.
  char digest[] = "SHA256";
  // The const_casts only fit the parameter types; the password and salt are passed in to be read.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(password.data()),
                                        password.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
      OSSL_PARAM_construct_end(),
  };
  // The parameters are applied and the key derived in one call.
  if (EVP_KDF_derive(context.get(), out, length, params) != 1)
    return cryptoFailure("PBKDF2 derivation");
  return {};
}

[[nodiscard]] Result<CipherContextPtr> gcmContext(const SecretKey& key, std::string_view nonce, bool encrypt)
{
  const CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
  // A context is created only if the cipher was fetched, so either failure gives the same error.
  CipherContextPtr context(cipher ? EVP_CIPHER_CTX_new() : nullptr);
  if (!context)
    return cryptoFailure("AES-256-GCM is not available");
  // The default nonce length of GCM in OpenSSL is the 96 bits used here.
  const auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
  // One init call sets the cipher, the key and the nonce, with no extra parameters.
  const int ready =
      encrypt ? EVP_EncryptInit_ex2(context.get(), cipher.get(), KeyMaterial::bytes(key), iv, nullptr)
              : EVP_DecryptInit_ex2(context.get(), cipher.get(), KeyMaterial::bytes(key), iv, nullptr);
  if (ready != 1)
    return cryptoFailure("AES-256-GCM set-up");
  return context;
}

// EVP takes lengths as int; states of any size go through in slices.
template <auto Update>
bool updateAll(EVP_CIPHER_CTX* context, std::string_view input, unsigned char* out, std::size_t& written)
{
  // 2^30 fits in an int; a 3 GiB input goes through in three updates, at offsets 0, 2^30 and 2^31.
  constexpr std::size_t kSlice = 1u << 30;
  for (std::size_t offset = 0; offset < input.size(); offset += kSlice) {
    const int length = static_cast<int>(std::min(kSlice, input.size() - offset));
    int produced = 0;
    if (Update(context, out + written, &produced,
               reinterpret_cast<const unsigned char*>(input.data()) + offset, length) != 1)
      return false;
    // `written` adds up over the slices, so each slice writes after the previous output.
    written += static_cast<std::size_t>(produced);
  }
  return true;
}

} // namespace

// Zero-filled allocation, so a new key is all zeros until filled; a failed allocation throws, so a
// live key always has bytes.
SecretKey::SecretKey() : bytes_(static_cast<unsigned char*>(OPENSSL_secure_zalloc(size)))
{
  if (!bytes_)
    throw std::bad_alloc();
}

// The source is left null, which the destructor and move assignment both accept.
SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept
{
  // Without this guard a self-move would wipe and free the key's own bytes.
  if (this != &other) {
    // The old key is wiped and freed before the other's block is taken over.
    OPENSSL_secure_clear_free(bytes_, size);
    bytes_ = std::exchange(other.bytes_, nullptr);
  }
  return *this;
}

SecretKey::~SecretKey()
{
  // Wipes the bytes before the block goes back (null is a no-op).
  OPENSSL_secure_clear_free(bytes_, size);
}

Result<SecretKey> SecretKey::fromBytes(std::string_view bytes)
{
  // Exactly 32 bytes; the error names the length that was given.
  if (bytes.size() != size)
    return fail("invalid-key", "An AES-256 key has 32 bytes, not " + std::to_string(bytes.size()));
  SecretKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_);
  return key;
}

SecretKey SecretKey::duplicate() const
{
  SecretKey copy;
  // The copy gets its own secure block, so the two keys are freed and wiped separately.
  std::copy(KeyMaterial::bytes(*this), KeyMaterial::bytes(*this) + size, copy.bytes_);
  return copy;
}

[[nodiscard]] Result<void> initialiseSecureHeap()
{
  // Repeated calls succeed without changing anything.
  if (CRYPTO_secure_malloc_initialized() == 1)
    return {};
  // Room for a great many keys besides the private numbers OpenSSL keeps there itself; both sizes
  // must be powers of two. Where locking the pages is not allowed the heap still works (answer 2).
  constexpr std::size_t kHeapSize = 256 * 1024;
  constexpr std::size_t kSmallestBlock = 32;
  // Only 0 counts as failure; 1 and 2 are both success.
  if (CRYPTO_secure_malloc_init(kHeapSize, kSmallestBlock) == 0)
    return cryptoFailure("secure heap set-up");
  return {};
}

[[nodiscard]] Result<std::string> randomBytes(std::size_t count)
{
  std::string bytes(count, '\0');
  // The size is checked before the cast, so a count above INT_MAX cannot wrap into a wrong length.
  if (count > INT_MAX ||
      RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    return cryptoFailure("random bytes");
  return bytes;
}

[[nodiscard]] Result<std::string> pbkdf2Sha256(std::string_view password, std::string_view salt,
                                               std::uint32_t iterations, std::size_t length)
{
  std::string out(length, '\0');
  if (auto derived =
          pbkdf2Into(password, salt, iterations, reinterpret_cast<unsigned char*>(out.data()), length);
      !derived)
    return std::unexpected(derived.error());
  return out;
}

[[nodiscard]] Result<SecretKey> deriveKey(std::string_view password, std::string_view salt,
                                          std::uint32_t iterations)
{
  SecretKey key = KeyMaterial::blank();
  // The key is derived straight into the secure block; on failure the blank key is wiped when it
  // goes out of scope.
  if (auto derived = pbkdf2Into(password, salt, iterations, KeyMaterial::bytes(key), SecretKey::size);
      !derived)
    return std::unexpected(derived.error());
  return key;
}

bool constantTimeEqual(std::string_view a, std::string_view b)
{
  // Only the contents are compared in constant time; different lengths answer false at once.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

[[nodiscard]] Result<SealedBox> aesGcmSeal(const SecretKey& key, std::string_view plaintext)
{
  // Every seal draws a new random nonce.
  auto nonce = TRY(randomBytes(kNonceSize));
  return aesGcmSealWithNonce(key, std::move(nonce), plaintext);
}

[[nodiscard]] Result<SealedBox> aesGcmSealWithNonce(const SecretKey& key, std::string nonce,
                                                    std::string_view plaintext)
{
  assert(nonce.size() == kNonceSize && "AES-GCM nonces here are 96 bits");
  auto context = TRY(gcmContext(key, nonce, true));
  // GCM adds no padding, so the output is the plaintext length plus the tag: a 100-byte plaintext
  // gives a 116-byte `ct`.
  std::string sealed(plaintext.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  std::size_t written = 0;
  int finalBytes = 0;
  if (!updateAll<EVP_EncryptUpdate>(context.get(), plaintext, out, written) ||
      EVP_EncryptFinal_ex(context.get(), out + written, &finalBytes) != 1)
    return cryptoFailure("AES-256-GCM encryption");
  written += static_cast<std::size_t>(finalBytes);
  // The tag is written straight after the ciphertext bytes.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize), out + written) !=
      1)
    return cryptoFailure("AES-256-GCM tag");
  // Trims the buffer if fewer bytes were produced than were reserved.
  sealed.resize(written + kTagSize);
  return SealedBox{std::move(nonce), std::move(sealed)};
}

[[nodiscard]] Result<std::string> aesGcmOpen(const SecretKey& key, const SealedBox& box)
{
  // The sizes are checked before any OpenSSL call, so a malformed box is `invalid-envelope` rather
  // than `crypto-failure`.
  if (box.iv.size() != kNonceSize)
    return fail("invalid-envelope", "The nonce (iv) must be 12 bytes, not " + std::to_string(box.iv.size()));
  if (box.ct.size() < kTagSize)
    return fail("invalid-envelope", "The ciphertext (ct) is shorter than its 16-byte tag");
  auto context = TRY(gcmContext(key, box.iv, false));
  // The last 16 bytes are the tag: a 116-byte `ct` splits into 100 bytes of ciphertext and the
  // tag.
  const std::string_view ciphertext = std::string_view(box.ct).substr(0, box.ct.size() - kTagSize);
  // The tag is copied into a writable string because the control call takes a non-const pointer.
  std::string tag(box.ct.substr(ciphertext.size()));
  std::string plaintext(ciphertext.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  std::size_t written = 0;
  // The tag has to be set before the final step, which is where it is checked.
  if (!updateAll<EVP_DecryptUpdate>(context.get(), ciphertext, out, written) ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1)
    return cryptoFailure("AES-256-GCM decryption");
  int finalBytes = 0;
  // A failed final step means the tag did not match; the queue is cleared so this failure does not
  // show up as the reason of a later `crypto-failure`, and no plaintext is returned.
  if (EVP_DecryptFinal_ex(context.get(), out + written, &finalBytes) != 1) {
    ERR_clear_error();
    return fail("decryption-failed",
                "The data could not be decrypted: the key is wrong or the data was altered");
  }
  plaintext.resize(written + static_cast<std::size_t>(finalBytes));
  return plaintext;
}

} // namespace tallyhour
