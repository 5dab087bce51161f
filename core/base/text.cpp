#include "core/base/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <memory>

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

} // namespace

std::string lowerGerman(std::string_view text)
{
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The UTF-8 case mapper copies ill-formed bytes through unchanged, unlike a round trip through
  // UTF-16, which would replace them.
  icu::CaseMap::utf8ToLower("de", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status))
    return std::string(text);
  return out;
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
