/*
 * Encodes bytes as padded standard Base64 and strictly decodes it back, both through a 256-entry
 * table built at compile time. Encoding packs each group of up to three bytes into 24 bits and
 * writes four characters. Decoding reverses this per four characters and refuses the whole text on
 * a bad length, an unknown character or nonzero leftover bits.
 */
#include "core/base/base64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tallyhour {
namespace {

constexpr std::int8_t kInvalid = -1;
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to kInvalid, so one lookup both decodes and checks a
// character.
constexpr std::array<std::int8_t, 256> makeTable()
{
  std::array<std::int8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kTable = makeTable();

} // namespace

std::string encodeBase64(std::string_view bytes)
{
  std::string text;
  // This is the exact output size: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t group = 0; group < bytes.size(); group += 3) {
    // Only the last group can hold fewer than three bytes; the missing ones shift in as zero.
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - group);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 3; ++i)
      bits = bits << 8 | (i < count ? static_cast<unsigned char>(bytes[group + i]) : 0u);
    // n bytes fill n + 1 digits; padding makes up the rest of the four.
    for (std::size_t i = 0; i < 4; ++i)
      text.push_back(i <= count ? kAlphabet[bits >> (18 - 6 * i) & 0x3F] : '=');
  }
  return text;
}

std::optional<std::string> decodeBase64(std::string_view text)
{
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::size_t padding = 0;
  // Padding counts only at the end. An "=" anywhere else is not in the table, so the text is
  // refused.
  if (text.ends_with("=="))
    padding = 2;
  else if (text.ends_with("="))
    padding = 1;

  // Filled through a pointer: this runs over up to 28 MB of text, once per character.
  std::string bytes(text.size() / 4 * 3, '\0');
  char* out = bytes.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::int8_t* table = kTable.data();
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    // Only the last group may hold padding.
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      std::int8_t value = 0;
      if (i < digits) {
        value = table[in[group + i]];
        if (value == kInvalid)
          return std::nullopt;
      }
      // Padding positions shift in zeros: "QQ==" gives 0x410000, which yields the single byte
      // 0x41.
      bits = bits << 6 | static_cast<std::uint32_t>(value);
    }
    // Two digits carry one byte and three carry two; the bits beyond them must be zero.
    if ((digits == 2 && (bits & 0xFFFF) != 0) || (digits == 3 && (bits & 0xFF) != 0))
      return std::nullopt;
    *out++ = static_cast<char>(bits >> 16);
    if (digits > 2)
      *out++ = static_cast<char>(bits >> 8 & 0xFF);
    if (digits > 3)
      *out++ = static_cast<char>(bits & 0xFF);
  }
  // Trims the room reserved for padding, which was sized as if every group were full.
  bytes.resize(static_cast<std::size_t>(out - bytes.data()));
  return bytes;
}

} // namespace tallyhour
