/*
 * Checks the Base64 codec against the RFC 4648 vectors, round-trips all 256 byte values, and
 * checks that decoding returns std::nullopt for any text that is not canonical, padded, standard
 * Base64. That covers missing or extra padding, nonzero leftover bits, white space, misplaced '='
 * and URL-safe characters.
 */
#include "core/base/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tallyhour {
namespace {

TEST(Base64, EncodesAndDecodesTheRfc4648Vectors)
{
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  // Each pair is checked in both directions. The last pair's text holds the two alphabet
  // characters that are not letters or digits.
  for (const auto& [bytes, text] : vectors) {
    EXPECT_EQ(encodeBase64(bytes), text) << text;
    EXPECT_EQ(decodeBase64(text), bytes) << text;
  }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip)
{
  std::string bytes;
  for (int value = 0; value < 256; ++value)
    bytes.push_back(static_cast<char>(value));
  // Dropping 0 to 3 leading bytes gives inputs of 256, 255, 254 and 253 bytes. Their remainders
  // mod 3 are 1, 0, 2 and 1, so every padding form is round-tripped.
  for (std::size_t length = 0; length <= 3; ++length) {
    const std::string input = bytes.substr(length);
    EXPECT_EQ(decodeBase64(encodeBase64(input)), input) << length;
  }
}

TEST(Base64, AcceptsOnlyCanonicalStandardBase64)
{
  EXPECT_EQ(decodeBase64("JVBERi0="), "%PDF-");
  EXPECT_EQ(decodeBase64("JVBERg=="), "%PDF");
  for (const char* text : {"JVBERi0", "JVBERi1=", "JVBERh==", "JVBE Ri0=", "JVBERi0=\n", "-_-_",
                           "JV=ERi0=", "A===", "====", "JVBERi0===", "QUJD-junk", "QUJD-",
                           "QUJD\nRA==", " QUJD", "QUJD====", "QU JD"})
    EXPECT_EQ(decodeBase64(text), std::nullopt) << text;
}

} // namespace
} // namespace tallyhour
