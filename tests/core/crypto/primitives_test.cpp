/*
 * Checks the crypto primitives against published vectors and against their own refusals:
 * PBKDF2-HMAC-SHA-256 derivation, AES-GCM sealing and opening, the move-only SecretKey and where
 * it stores its bytes, constant-time comparison and random bytes. Hex vectors become raw bytes
 * through fromHex and keys through keyOf, and each result is compared byte for byte or opened
 * again. The secure-heap test calls initialiseSecureHeap before it reads OpenSSL's secure-heap
 * usage, and counts on each key giving its block back when it is destroyed.
 */
#include "core/crypto/primitives.hpp"

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <string>
#include <type_traits>

namespace tallyhour {
namespace {

using namespace std::string_literals;

// Turns each pair of hex digits into one byte; the loop runs only while two digits remain, so an
// odd trailing digit is dropped, e.g. "abc" gives the single byte 0xab.
std::string fromHex(std::string_view hex)
{
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// A key needs exactly SecretKey::size bytes (see OnlyTakes32Bytes), so a hex string of the wrong
// length marks the test as failed here.
SecretKey keyOf(std::string_view hex)
{
  auto key = SecretKey::fromBytes(fromHex(hex));
  EXPECT_TRUE(key.has_value());
  return std::move(*key);
}

// RFC 7914 §11, the PBKDF2-HMAC-SHA-256 vectors.
TEST(Pbkdf2Sha256, MatchesTheRfc7914Vectors)
{
  struct Case {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
    const char* derived;
  };
  const Case cases[] = {
      {"passwd", "salt", 1,
       "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const Case& c : cases) {
    // Asking for 64 bytes, two SHA-256 blocks of 32, checks the derivation's second block as well
    // as its first.
    const auto derived = pbkdf2Sha256(c.password, c.salt, c.iterations, 64);
    ASSERT_TRUE(derived.has_value()) << c.password;
    EXPECT_EQ(*derived, fromHex(c.derived)) << c.password;
  }
}

TEST(Pbkdf2Sha256, DerivedKeyIsTheFirst32BytesOfTheDerivation)
{
  // The key bytes cannot be read back, but a key derived from the RFC vector must encrypt exactly
  // like a key made from the published bytes.
  auto derived = deriveKey("passwd", "salt", 1);
  ASSERT_TRUE(derived.has_value());
  // These are the first 32 bytes of the first vector's 64-byte output above, which
  // deriveKey("passwd", "salt", 1) must reproduce.
  const SecretKey published = keyOf("55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5");
  // A fixed nonce makes sealing deterministic, so two equal keys give identical boxes; with
  // aesGcmSeal's fresh nonce the two boxes would differ even under one key.
  const std::string nonce(kNonceSize, '\x07');
  EXPECT_EQ(aesGcmSealWithNonce(*derived, nonce, "same text"),
            aesGcmSealWithNonce(published, nonce, "same text"));
}

// The 256-bit cases without associated data from the GCM paper (McGrew and Viega), test
// cases 13 to 15, also published by NIST.
TEST(AesGcm, MatchesThePublishedTestCases13To15)
{
  struct Case {
    const char* name;
    const char* key;
    const char* iv;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
  };
  const char* zeroKey = "0000000000000000000000000000000000000000000000000000000000000000";
  const char* key15 = "fef312da011a298e5a9f32d53636861ad4669669c93304e5672b857861f61647";
  const Case cases[] = {
      {"13", zeroKey, "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"14", zeroKey, "000000000000000000000000", "00000000000000000000000000000000",
       "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {"15", key15, "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
       "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
       "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const Case& c : cases) {
    const SecretKey key = keyOf(c.key);
    // A box's ct holds the ciphertext followed by the tag, so the published parts are joined
    // before comparing.
    const std::string sealed = fromHex(c.ciphertext) + fromHex(c.tag);
    const auto box = aesGcmSealWithNonce(key, fromHex(c.iv), fromHex(c.plaintext));
    ASSERT_TRUE(box.has_value()) << c.name;
    EXPECT_EQ(box->ct, sealed) << c.name;
    EXPECT_EQ(box->iv, fromHex(c.iv)) << c.name;
    // Opening must give back the plaintext; in case 13 the box is the tag alone and must open to
    // an empty string.
    EXPECT_EQ(aesGcmOpen(key, {fromHex(c.iv), sealed}), fromHex(c.plaintext)) << c.name;
  }
}

TEST(AesGcm, EveryAlteredByteAndEveryOtherKeyIsRefused)
{
  const SecretKey key = keyOf("fef312da011a298e5a9f32d53636861ad4669669c93304e5672b857861f61647");
  const auto box = aesGcmSeal(key, "{\"projects\":[]}");
  ASSERT_TRUE(box.has_value());
  ASSERT_EQ(aesGcmOpen(key, *box), "{\"projects\":[]}");

  // Each kind of tampering, and the wrong key, must be refused with the same code,
  // decryption-failed.
  auto expectRefused = [&](const SealedBox& altered, const SecretKey& with, const std::string& what) {
    const auto opened = aesGcmOpen(with, altered);
    ASSERT_FALSE(opened.has_value()) << what;
    EXPECT_EQ(opened.error().code, "decryption-failed") << what;
  };
  for (std::size_t i = 0; i < box->ct.size(); ++i) { // ciphertext bytes, then the tag's
    SealedBox altered = *box;
    altered.ct[i] ^= 0x01;
    expectRefused(altered, key, "ct byte " + std::to_string(i));
  }
  for (std::size_t i = 0; i < box->iv.size(); ++i) {
    SealedBox altered = *box;
    // The top bit of each nonce byte is flipped, where the ciphertext loop flips the lowest bit.
    altered.iv[i] ^= 0x80;
    expectRefused(altered, key, "iv byte " + std::to_string(i));
  }
  // This key differs from the sealing key only in its last byte.
  expectRefused(*box, keyOf("00000000000000000000000000000000000000000000000000000000000000ff"), "other key");
}

TEST(AesGcm, MalformedBoxesAreRefusedBeforeDecrypting)
{
  const SecretKey key = keyOf("0000000000000000000000000000000000000000000000000000000000000000");
  // The nonce is 11 or 16 bytes instead of the vectors' 12, or ct is shorter than the vectors'
  // 16-byte tag, or ct is empty. These shapes must be refused as invalid-envelope, never as
  // decryption-failed.
  const SealedBox cases[] = {
      {std::string(11, 'x'), std::string(32, 'x')},
      {std::string(16, 'x'), std::string(32, 'x')},
      {std::string(12, 'x'), std::string(15, 'x')},
      {std::string(12, 'x'), ""},
  };
  for (const SealedBox& box : cases) {
    const auto opened = aesGcmOpen(key, box);
    ASSERT_FALSE(opened.has_value()) << box.iv.size() << "/" << box.ct.size();
    EXPECT_EQ(opened.error().code, "invalid-envelope");
  }
}

TEST(AesGcm, EachEncryptionDrawsANewNonce)
{
  const SecretKey key = keyOf("0000000000000000000000000000000000000000000000000000000000000001");
  const auto first = aesGcmSeal(key, "same");
  const auto second = aesGcmSeal(key, "same");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->iv.size(), kNonceSize);
  EXPECT_NE(first->iv, second->iv);
  EXPECT_NE(first->ct, second->ct);
  // "same" has 4 bytes, and GCM adds no padding, so ct is the plaintext's length plus the tag.
  EXPECT_EQ(first->ct.size(), 4 + kTagSize);
}

TEST(SecretKey, IsMoveOnlyAndKeepsWorkingAfterAMove)
{
  static_assert(!std::is_copy_constructible_v<SecretKey> && !std::is_copy_assignable_v<SecretKey>);
  static_assert(std::is_nothrow_move_constructible_v<SecretKey>);

  SecretKey original = keyOf("0000000000000000000000000000000000000000000000000000000000000002");
  const auto box = aesGcmSeal(original, "text");
  ASSERT_TRUE(box.has_value());
  // The moved-to key keeps the key material: it opens what the original sealed, and move-assigning
  // over another key replaces that key.
  SecretKey moved = std::move(original);
  EXPECT_EQ(aesGcmOpen(moved, *box), "text");
  SecretKey assigned = keyOf("0000000000000000000000000000000000000000000000000000000000000003");
  assigned = std::move(moved);
  EXPECT_EQ(aesGcmOpen(assigned, *box), "text");
}

TEST(SecretKey, LivesInTheSecureHeapOnceThatIsSetUp)
{
  ASSERT_TRUE(initialiseSecureHeap());
  // initialiseSecureHeap can be called more than once: the second call also reports success.
  ASSERT_TRUE(initialiseSecureHeap()) << "a second call changes nothing";
  ASSERT_EQ(CRYPTO_secure_malloc_initialized(), 1);
  const std::size_t before = CRYPTO_secure_used();
  {
    SecretKey given = keyOf("000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0");
    SecretKey copy = given.duplicate();
    auto derived = deriveKey("password", "sixteen byte salt", 1);
    ASSERT_TRUE(derived);
    // The given key, its duplicate and the derived key each hold a block of SecretKey::size bytes
    // in the secure heap, so the usage has grown by at least three keys' worth.
    EXPECT_GE(CRYPTO_secure_used(), before + 3 * SecretKey::size);
  }
  // Leaving the scope destroys all three keys, and the usage must fall back exactly to its earlier
  // value.
  EXPECT_EQ(CRYPTO_secure_used(), before) << "every key's block went back";
}

TEST(SecretKey, OnlyTakes32Bytes)
{
  // The sizes cover the empty string and lengths on both sides of 32.
  for (std::size_t size : {0u, 16u, 31u, 33u}) {
    const auto key = SecretKey::fromBytes(std::string(size, 'k'));
    ASSERT_FALSE(key.has_value()) << size;
    EXPECT_EQ(key.error().code, "invalid-key");
  }
}

TEST(ConstantTimeEqual, ComparesContentAndLength)
{
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  // "secret\0"s keeps its NUL byte, so it is 7 bytes long and must compare unequal to "secret";
  // two 32-byte runs of NUL bytes must compare equal.
  const Case cases[] = {
      {"", "", true},
      {"secret", "secret", true},
      {"secret", "secreT", false},
      {"Secret", "secret", false},
      {"secret", "secret\0"s, false},
      {"secret", "secre", false},
      {std::string(32, '\0'), std::string(32, '\0'), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(constantTimeEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(RandomBytes, GivesTheCountAskedForAndDiffersEachTime)
{
  const auto first = randomBytes(kSaltSize);
  const auto second = randomBytes(kSaltSize);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), kSaltSize);
  // The two draws are compared to catch a generator that repeats its output.
  EXPECT_NE(*first, *second);
  // A count of zero gives an empty string, not an error.
  EXPECT_EQ(randomBytes(0), "");
}

} // namespace
} // namespace tallyhour
