/*
 * UTF-8 and ASCII text helpers, all decoding through decodeAt, which moves a byte offset past one
 * valid code point and leaves the offset untouched on failure. Counting, prefix cutting and the
 * control-character check walk the text with it and stop at the first bad sequence, while
 * toValidUtf8 repairs such sequences instead. trim and toLowerAscii work on single ASCII bytes and
 * never decode.
 */
#include "connectors/text.hpp"

#include <algorithm>

namespace tallyhour::connectors {
namespace {

bool isSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Decodes one code point at `at`; nullopt for an invalid or overlong sequence.
std::optional<char32_t> decodeAt(std::string_view text, std::size_t& at)
{
  // `at` must be below text.size(), and after a nullopt each caller has to advance or stop by
  // itself.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size())
    return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  // Indexed by sequence length, this holds the least value each length may encode, so C0 80 (zero
  // in two bytes) is refused as overlong.
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return std::nullopt;
  at += length;
  return value;
}

} // namespace

std::string_view trim(std::string_view text)
{
  while (!text.empty() && isSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

bool hasControlCharacter(std::string_view text)
{
  for (std::size_t at = 0; at < text.size();) {
    const auto point = decodeAt(text, at);
    // An undecodable sequence also returns true, which ends the loop, since `at` did not move.
    if (!point || *point < 0x20 || (*point >= 0x7F && *point <= 0x9F))
      return true;
  }
  return false;
}

std::optional<std::size_t> codePoints(std::string_view text)
{
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    if (!decodeAt(text, at))
      return std::nullopt;
  }
  return count;
}

std::string_view firstCodePoints(std::string_view text, std::size_t limit)
{
  std::size_t at = 0;
  // Stops at an invalid sequence and returns the valid prefix before it. Empty text or a limit of
  // 0 gives an empty result.
  for (std::size_t count = 0; count < limit && at < text.size(); ++count) {
    if (!decodeAt(text, at))
      break;
  }
  return text.substr(0, at);
}

std::string toLowerAscii(std::string_view text)
{
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return lowered;
}

std::string toValidUtf8(std::string_view bytes)
{
  std::string valid;
  valid.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t start = at;
    if (decodeAt(bytes, at)) {
      valid.append(bytes.substr(start, at - start));
    } else {
      valid += "\xEF\xBF\xBD";
      // Skipping one byte gives each bad byte its own replacement: E2 82 followed by A gives
      // U+FFFD twice, then A.
      at = start + 1;
    }
  }
  return valid;
}

} // namespace tallyhour::connectors
