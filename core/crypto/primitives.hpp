#pragma once

#include "core/base/error.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The cryptographic building blocks of data encryption, the app lock and password envelopes:
// PBKDF2-HMAC-SHA-256, AES-256-GCM, random bytes and constant-time comparison, all from OpenSSL.
// Byte strings travel in std::string. OpenSSL failures come back as `crypto-failure`.

namespace tallyhour {

inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

// An AES-256 key that exists only in memory. Its bytes live in one block of OpenSSL's secure heap
// (see initialiseSecureHeap(); the ordinary heap before that) that is wiped when the key is
// dropped; the key moves but is never copied, and it offers no way to print, compare, export or log
// its bytes. Only the cipher and the key derivation in primitives.cpp reach them.
class SecretKey {
public:
  static constexpr std::size_t size = 32;

  // A key made elsewhere (published test vectors, keys derived by other schemes); refuses any
  // length but 32 bytes with `invalid-key`.
  [[nodiscard]] static Result<SecretKey> fromBytes(std::string_view bytes);

  // An explicit copy, for work that must go on with the key after its owner may have dropped it.
  [[nodiscard]] SecretKey duplicate() const;

  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(SecretKey&& other) noexcept;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();

private:
  friend class KeyMaterial;
  SecretKey();

  unsigned char* bytes_; // null only after a move
};

// Sets up OpenSSL's secure heap, from which keys are allocated once it exists: kept out of swap
// where the system allows it, left out of core dumps, and fenced by guard pages. Call once at start,
// before other threads use OpenSSL; a later call does nothing.
[[nodiscard]] Result<void> initialiseSecureHeap();

// Bytes from OpenSSL's random generator, seeded by the operating system.
[[nodiscard]] Result<std::string> randomBytes(std::size_t count);

// PBKDF2-HMAC-SHA-256 over the UTF-8 bytes of `password`. Slow on purpose: at the iteration counts
// in use it takes a good part of a second, so callers run it on a worker thread, never on the
// user-interface thread. `iterations` must be at least 1.
[[nodiscard]] Result<std::string> pbkdf2Sha256(std::string_view password, std::string_view salt,
                                               std::uint32_t iterations, std::size_t length);

// The same derivation straight into a key, so the key bytes never sit in an ordinary buffer.
[[nodiscard]] Result<SecretKey> deriveKey(std::string_view password, std::string_view salt,
                                          std::uint32_t iterations);

// Compares every byte whatever the contents, so the time taken tells nothing about where two
// secrets differ. Texts of different length are unequal.
bool constantTimeEqual(std::string_view a, std::string_view b);

// One AES-256-GCM encryption without associated data: the nonce and the ciphertext with the 128-bit
// tag appended, as raw bytes.
struct SealedBox {
  std::string iv;
  std::string ct;

  bool operator==(const SealedBox&) const = default;
};

// Encrypts under a fresh random 96-bit nonce.
[[nodiscard]] Result<SealedBox> aesGcmSeal(const SecretKey& key, std::string_view plaintext);

// Encrypts under the given nonce. Only for known-answer tests: a nonce must never be used twice with
// one key, which aesGcmSeal guarantees by drawing a new one every time.
[[nodiscard]] Result<SealedBox> aesGcmSealWithNonce(const SecretKey& key, std::string nonce,
                                                    std::string_view plaintext);

// Decrypts and checks the tag; `decryption-failed` when the key is wrong or any byte was altered,
// `invalid-envelope` when the nonce is not 12 bytes or the ciphertext is shorter than its tag.
[[nodiscard]] Result<std::string> aesGcmOpen(const SecretKey& key, const SealedBox& box);

} // namespace tallyhour
