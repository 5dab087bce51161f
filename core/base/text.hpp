#pragma once

#include "core/i18n/i18n.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tallyhour {

// Lower-cases with the German locale's rules; used wherever names are compared case-insensitively.
std::string lowerGerman(std::string_view text);
// Upper-cases with the German locale's rules ("ß" becomes "SS"), for texts set in capitals.
std::string upperGerman(std::string_view text);

// Whether every byte of the text is ASCII.
bool isAscii(std::string_view text);

// Finds a lower-case ASCII text (what lowerGerman makes of an ASCII search) in texts as lowerGerman
// would lower-case them, without lower-casing them: it compares with ASCII letters lower-cased, and
// lower-cases in full only a text holding one of the two characters that become ASCII letters when
// lower-cased. Made once for searching many texts.
class LowerAsciiSearch {
public:
  explicit LowerAsciiSearch(std::string needle);

  bool in(std::string_view text) const;

private:
  std::string needle_;
  std::array<std::size_t, 256> shift_{}; // how far the search moves on, by the text byte under the end
};

// Removes leading and trailing white space (Unicode white space, as a user would expect).
std::string trim(std::string_view text);

// Replaces every run of the white space `trim` removes with one space, then trims.
std::string collapseSpaces(std::string_view text);

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(std::string text, std::size_t count);

// Whether the character (code point) of UTF-8 text that starts at byte `offset`, or ends just before
// it, is a letter or a digit in any script; false past the ends and for ill-formed bytes.
bool isLetterOrDigitAt(std::string_view text, std::size_t offset);
bool isLetterOrDigitBefore(std::string_view text, std::size_t offset);

// Three-way comparison of two texts in the collation of the given user-interface language.
int collate(Language language, std::string_view a, std::string_view b);

} // namespace tallyhour
