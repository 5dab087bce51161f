#include "core/base/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

TEST(LowerGerman, LowerCasesUmlautsAndKeepsBadBytes)
{
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"ÄÖÜ", "äöü"},
      {"Design", "design"},
      {"STRASSE ẞ", "strasse ß"},
      {"ÉCOLE Ø", "école ø"},
      {"Ab\xff\xfe"
       "C",
       "ab\xff\xfe"
       "c"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lowerGerman(c.input), c.expected) << c.input;
  EXPECT_EQ(lowerGerman("Design"), lowerGerman("design"));
}

// The search without lower-casing finds exactly what a search in the lower-cased text finds, also
// where characters outside ASCII lower-case to ASCII letters (KELVIN SIGN, capital I with dot above).
TEST(LowerAsciiSearch, FindsWhatTheLowerCasedTextHolds)
{
  struct Case {
    std::string text;
    std::string needle;
    bool found;
  };
  const Case cases[] = {
      {"Code REVIEW", "review", true},
      {"Überprüfung: Review", "review", true},
      {"Rereview", "review", true},
      {"revie", "review", false},
      {"Café-Termin", "termin", true},
      {"Café-Termin", "caf", true},
      {"Straße", "strasse", false},
      {"\u212A", "k", true},                // KELVIN SIGN
      {"Bla\u212Aout", "kout", true},       // … within a word
      {"\u0130stanbul", "istanbul", false}, // "i" and a combining dot
      {"\u0130stanbul", "i", true},
      {"A\xff\xfe"
       "BC",
       "bc", true},
      {"", "a", false},
      {"anything", "", true},
      {"a;b \"c\"", "b \"c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.needle);
    EXPECT_EQ(LowerAsciiSearch(c.needle).in(c.text), c.found);
    EXPECT_EQ(lowerGerman(c.text).find(c.needle) != std::string::npos, c.found);
  }
}

TEST(Trim, StripsWhiteSpaceAsJavaScriptDoes)
{
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"  name  ", "name"},
      {"\n\t name \r\n\v\f", "name"},
      {"\u00a0name\u00a0", "name"},
      {"\ufeffname\ufeff", "name"},
      {"\u2003\u3000name\u2028\u2029\u202f", "name"},
      {"inner  spaces\u00a0stay", "inner  spaces\u00a0stay"},
      {"   ", ""},
      {"", ""},
      // U+0085 is Unicode white space, but data trimmed by JavaScript kept it.
      {"\u0085name", "\u0085name"},
      {"\u200bname", "\u200bname"}, // zero-width space is not white space
      {" \xff ", "\xff"},
      {" name\xe2\x80", "name\xe2\x80"}, // truncated sequence at the end
      {"\xc2 name", "\xc2 name"},        // lead byte of U+00A0 without its continuation
  };
  for (const Case& c : cases)
    EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(Collate, OrdersByLanguageRulesNotBytes)
{
  struct Case {
    Language language;
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {Language::de, "Äpfel", "Birne", -1},  {Language::de, "apfel", "Äpfel", -1},
      {Language::de, "Birne", "Äpfel", 1},   {Language::en, "apple", "Banana", -1},
      {Language::fr, "école", "Ecrire", -1}, {Language::nl, "Zebra", "zebra", 1},
      {Language::it, "same", "same", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(collate(c.language, c.a, c.b), c.expected)
        << languageCode(c.language) << " " << c.a << " " << c.b;

  std::vector<std::string> names = {"Zebra", "Birne", "Äpfel", "apfel", "Öl", "Ofen"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return collate(Language::de, a, b) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"apfel", "Äpfel", "Birne", "Ofen", "Öl", "Zebra"}));
}

} // namespace
} // namespace tallyhour
