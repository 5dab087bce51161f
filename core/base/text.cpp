#include "core/base/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace tallyhour {
namespace {

// Names and notes were trimmed by JavaScript's String.prototype.trim in the data we read, so we
// strip exactly its set: space separators (Zs), the ASCII controls TAB..CR, the line and paragraph
// separators and the byte order mark. U+0085 is Unicode white space but JavaScript keeps it.
bool isTrimmedSpace(UChar32 c)
{
  if (c < 0)
    return false;
  if ((c >= 0x09 && c <= 0x0D) || c == 0x2028 || c == 0x2029 || c == 0xFEFF)
    return true;
  return u_charType(c) == U_SPACE_SEPARATOR;
}

std::unique_ptr<icu::Collator> makeCollator(const char* locale)
{
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(locale), status));
  if (U_FAILURE(status))
    return nullptr;
  return collator;
}

const icu::Collator* collatorFor(Language language)
{
  // Built once, on first use, under the guarantee of static initialisation; compare() is const
  // and safe to share afterwards.
  static const std::array<std::unique_ptr<icu::Collator>, std::size(allLanguages)> collators = [] {
    std::array<std::unique_ptr<icu::Collator>, std::size(allLanguages)> result;
    for (Language each : allLanguages)
      result[static_cast<std::size_t>(each)] = makeCollator(std::string(languageCode(each)).c_str());
    return result;
  }();
  return collators[static_cast<std::size_t>(language)].get();
}

constexpr char lowerAscii(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The only characters outside ASCII whose lower case holds ASCII letters: KELVIN SIGN ("k") and
// LATIN CAPITAL LETTER I WITH DOT ABOVE ("i" and a combining dot).
constexpr std::string_view kelvinSign = "\u212A";
constexpr std::string_view capitalIWithDot = "\u0130";

// The German locale's case mapping of UTF-8 text; the mapper copies ill-formed bytes through
// unchanged, unlike a round trip through UTF-16, which would replace them.
enum class Case { lower, upper };

std::string mapCase(std::string_view text, Case target)
{
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece source(text.data(), static_cast<int32_t>(text.size()));
  if (target == Case::lower)
    icu::CaseMap::utf8ToLower("de", 0, source, sink, nullptr, status);
  else
    icu::CaseMap::utf8ToUpper("de", 0, source, sink, nullptr, status);
  if (U_FAILURE(status))
    return std::string(text);
  return out;
}

} // namespace

std::string lowerGerman(std::string_view text)
{
  // Lower case in German maps ASCII letters alone, one by one, and nothing else of ASCII.
  if (isAscii(text)) {
    std::string out(text);
    for (char& c : out)
      c = lowerAscii(c);
    return out;
  }
  return mapCase(text, Case::lower);
}

std::string upperGerman(std::string_view text)
{
  return mapCase(text, Case::upper);
}

bool isAscii(std::string_view text)
{
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

LowerAsciiSearch::LowerAsciiSearch(std::string needle) : needle_(std::move(needle))
{
  shift_.fill(needle_.size());
  for (std::size_t at = 0; at + 1 < needle_.size(); ++at) {
    const char c = needle_[at];
    shift_[static_cast<unsigned char>(c)] = needle_.size() - 1 - at;
    if (c >= 'a' && c <= 'z')
      shift_[static_cast<unsigned char>(c - 'a' + 'A')] = needle_.size() - 1 - at;
  }
}

bool LowerAsciiSearch::in(std::string_view text) const
{
  const std::size_t size = needle_.size();
  if (size == 0)
    return true;
  // Horspool's search: each place is compared from its end, then the search moves on as far as the
  // text byte under the needle's last character allows.
  for (std::size_t end = size - 1; end < text.size(); end += shift_[static_cast<unsigned char>(text[end])]) {
    std::size_t matched = 0;
    while (matched < size && lowerAscii(text[end - matched]) == needle_[size - 1 - matched])
      ++matched;
    if (matched == size)
      return true;
  }
  // These two become ASCII letters only when lower-cased, so a text holding one is lower-cased in full.
  if (text.find(kelvinSign) == std::string_view::npos && text.find(capitalIWithDot) == std::string_view::npos)
    return false;
  return lowerGerman(text).find(needle_) != std::string_view::npos;
}

std::string trim(std::string_view text)
{
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());

  int32_t begin = 0;
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (!isTrimmedSpace(c))
      break;
    begin = next;
  }

  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (!isTrimmedSpace(c))
      break;
    end = previous;
  }
  return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::string collapseSpaces(std::string_view text)
{
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  std::string out;
  bool pendingSpace = false;
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (isTrimmedSpace(c)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace)
      out.push_back(' ');
    pendingSpace = false;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string firstCharacters(std::string text, std::size_t count)
{
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
      continue;
    if (seen++ == count) {
      text.resize(i);
      break;
    }
  }
  return text;
}

bool isLetterOrDigitAt(std::string_view text, std::size_t offset)
{
  if (offset >= text.size())
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto position = static_cast<int32_t>(offset);
  UChar32 c;
  U8_NEXT(bytes, position, static_cast<int32_t>(text.size()), c);
  return c >= 0 && u_isalnum(c);
}

bool isLetterOrDigitBefore(std::string_view text, std::size_t offset)
{
  if (offset == 0 || offset > text.size())
    return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  auto position = static_cast<int32_t>(offset);
  UChar32 c;
  U8_PREV(bytes, 0, position, c);
  return c >= 0 && u_isalnum(c);
}

int collate(Language language, std::string_view a, std::string_view b)
{
  const icu::Collator* collator = collatorFor(language);
  UErrorCode status = U_ZERO_ERROR;
  if (collator) {
    UCollationResult result =
        collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                              icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status))
      return static_cast<int>(result);
  }
  // Without collation data an ordering that is at least total keeps sorting stable.
  int byteOrder = a.compare(b);
  return (byteOrder > 0) - (byteOrder < 0);
}

} // namespace tallyhour
