/*
 * Checks the text catalogues and the helpers around them. The catalogue files are read from
 * TALLYHOUR_I18N_DIR, one JSON file per language code, and flattened to dotted keys. The tests
 * check that every language has every key with the same placeholders as English and that the
 * compiled catalogues hold the same texts. Further tests cover lookup fallbacks, dotted flattening
 * and overwriting, refusal of malformed documents, placeholder replacement, and exact
 * language-code parsing.
 */
#include "core/i18n/i18n.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace tallyhour {
namespace {

using FlatCatalogue = std::map<std::string, std::string>;

// Flattens a catalogue file the way the program does, but records leaves that are not texts so the
// failure names them instead of silently dropping them.
void flattenFile(const nlohmann::json& node, const std::string& prefix, FlatCatalogue& out,
                 std::vector<std::string>& notText)
{
  // Nested objects recurse with the key so far as prefix, so {"errors": {"a": ...}} yields the key
  // errors.a.
  for (const auto& [name, value] : node.items()) {
    std::string key = prefix.empty() ? name : prefix + "." + name;
    if (value.is_object())
      flattenFile(value, key, out, notText);
    else if (value.is_string())
      out[key] = value.get<std::string>();
    else
      notText.push_back(key);
  }
}

// A file that cannot be opened or parsed records a test failure but still returns what was read,
// possibly nothing, so the remaining languages are still checked.
FlatCatalogue readCatalogueFile(Language language)
{
  std::string path = std::string(TALLYHOUR_I18N_DIR) + "/" + std::string(languageCode(language)) + ".json";
  std::ifstream file(path);
  EXPECT_TRUE(file) << "cannot open " << path;
  std::stringstream text;
  text << file.rdbuf();
  // With exceptions switched off, invalid JSON parses to a discarded value, which fails the object
  // check below instead of throwing.
  nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  EXPECT_TRUE(document.is_object()) << path << " is not a JSON object";
  FlatCatalogue flat;
  std::vector<std::string> notText;
  if (document.is_object())
    flattenFile(document, {}, flat, notText);
  for (const std::string& key : notText)
    ADD_FAILURE() << path << ": " << key << " is not a text";
  return flat;
}

std::set<std::string> placeholdersOf(const std::string& text)
{
  // Matches one brace pair with a non-empty name that contains no braces, so "{}" and "{{x}}" give
  // no name and x respectively.
  static const std::regex placeholder(R"(\{([^{}]+)\})");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

// Gives a stable text for comparison and failure output, sorted by the set, or "(none)" when there
// are no placeholders.
std::string joined(const std::set<std::string>& names)
{
  std::string out;
  for (const std::string& name : names)
    out += (out.empty() ? "{" : ", {") + name + "}";
  return out.empty() ? "(none)" : out;
}

TEST(TextCatalogueFiles, EveryLanguageHasEveryKeyWithTheSamePlaceholders)
{
  std::map<Language, FlatCatalogue> files;
  // The union of keys over all languages, so a key found only in a non-English file is still
  // reported as missing elsewhere.
  std::set<std::string> allKeys;
  for (Language language : allLanguages) {
    files[language] = readCatalogueFile(language);
    for (const auto& [key, text] : files[language])
      allKeys.insert(key);
  }
  ASSERT_FALSE(allKeys.empty());

  for (const std::string& key : allKeys) {
    auto english = files[Language::en].find(key);
    for (Language language : allLanguages) {
      auto found = files[language].find(key);
      if (found == files[language].end()) {
        ADD_FAILURE() << "key " << key << " is missing in " << languageCode(language) << ".json";
        continue;
      }
      // Placeholders can be compared only when English has the key; its absence is already
      // reported by the missing-key check.
      if (english != files[Language::en].end()) {
        EXPECT_EQ(joined(placeholdersOf(found->second)), joined(placeholdersOf(english->second)))
            << "placeholders of " << key << " in " << languageCode(language) << ".json differ from English";
      }
      EXPECT_FALSE(found->second.empty()) << key << " is empty in " << languageCode(language) << ".json";
    }
  }
}

// Only keys present in the files are checked, so a compiled key without a file entry does not fail
// here.
TEST(TextCatalogueFiles, CompiledCataloguesMatchTheFiles)
{
  for (Language language : allLanguages) {
    for (const auto& [key, text] : readCatalogueFile(language)) {
      const std::string* compiled = TextCatalogues::builtIn().find(language, key);
      ASSERT_NE(compiled, nullptr) << key << " is not compiled in for " << languageCode(language);
      EXPECT_EQ(*compiled, text) << key << " in " << languageCode(language);
    }
  }
}

// French falls back to English and then German, and other non-German languages behave the same
// way. German never falls back to English and goes straight to the key itself. A key found nowhere
// is returned unchanged.
TEST(TextCatalogues, LookupFallsBackToEnglishThenGermanThenTheKey)
{
  TextCatalogues catalogues;
  ASSERT_TRUE(catalogues.add(Language::de, R"({"all": "de all", "deEn": "de deEn", "de": "de only"})"));
  ASSERT_TRUE(catalogues.add(Language::en, R"({"all": "en all", "deEn": "en deEn", "en": "en only"})"));
  ASSERT_TRUE(catalogues.add(Language::fr, R"({"all": "fr all"})"));

  struct Case {
    Language language;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {Language::fr, "all", "fr all"},      {Language::fr, "deEn", "en deEn"},
      {Language::fr, "de", "de only"},      {Language::fr, "en", "en only"},
      {Language::en, "de", "de only"},      {Language::de, "deEn", "de deEn"},
      {Language::de, "en", "en"}, // German never shows English texts
      {Language::nl, "missing", "missing"}, {Language::it, "all", "en all"},
  };
  for (const Case& c : cases) {
    I18n i18n(c.language, catalogues);
    EXPECT_EQ(i18n.t(c.key), c.expected) << languageCode(c.language) << " " << c.key;
  }
}

// A later document for the same language overwrites only the keys it names. Object nodes are not
// keys themselves, and each language's texts stay separate.
TEST(TextCatalogues, NestedObjectsGiveDottedKeysAndLaterTextsWin)
{
  TextCatalogues catalogues;
  ASSERT_TRUE(catalogues.add(Language::en, R"({"errors": {"a": "A", "deep": {"b": "B"}}})"));
  ASSERT_TRUE(catalogues.add(Language::en, R"({"errors": {"a": "A2"}})"));
  ASSERT_NE(catalogues.find(Language::en, "errors.deep.b"), nullptr);
  EXPECT_EQ(*catalogues.find(Language::en, "errors.deep.b"), "B");
  EXPECT_EQ(*catalogues.find(Language::en, "errors.a"), "A2");
  EXPECT_EQ(catalogues.find(Language::en, "errors"), nullptr);
  EXPECT_EQ(catalogues.find(Language::de, "errors.a"), nullptr);
}

// Each document has exactly one bad part next to a good text. The whole document must be refused
// with invalidCatalogue, and even the good text must not be added.
TEST(TextCatalogues, RefusesMalformedCataloguesWithoutAddingAnything)
{
  const char* documents[] = {
      "not json",
      R"(["a", "b"])",
      R"({"good": "kept?", "count": 3})",
      R"({"good": "kept?", "nested": {"list": ["x"]}})",
      R"({"good": "kept?", "nothing": null})",
  };
  for (const char* document : documents) {
    TextCatalogues catalogues;
    Result<void> added = catalogues.add(Language::en, document);
    ASSERT_FALSE(added) << document;
    EXPECT_EQ(added.error().code, "invalidCatalogue") << document;
    EXPECT_EQ(catalogues.find(Language::en, "good"), nullptr) << document;
  }
}

TEST(I18n, BuiltInTextsInEnglishAndGermanDefault)
{
  I18n english(Language::en);
  EXPECT_EQ(english.t("errors.projectNotFound"), "The project was not found.");
  EXPECT_EQ(english.t("errors.invoiceNumberTooLow", {{"min", "42"}}),
            "The next invoice number must be at least 42. Lower numbers in this number range are already "
            "in use.");
  EXPECT_EQ(english.t("projects.copyNameNumbered", {{"name", "Web"}, {"count", "2"}}), "Web (copy 2)");
  EXPECT_EQ(english.t("no.such.key"), "no.such.key");

  // A default-constructed I18n uses German, and its texts differ from the English ones for the
  // same key.
  I18n standard;
  EXPECT_EQ(standard.language(), Language::de);
  EXPECT_EQ(standard.t("errors.projectNotFound"),
            *TextCatalogues::builtIn().find(Language::de, "errors.projectNotFound"));
  EXPECT_NE(standard.t("errors.projectNotFound"), english.t("errors.projectNotFound"));

  standard.setLanguage(Language::en);
  EXPECT_EQ(standard.t("errors.projectNotFound"), "The project was not found.");
  // has is static and looks only at the built-in catalogues for the given language.
  EXPECT_TRUE(I18n::has(Language::nl, "errors.projectNotFound"));
  EXPECT_FALSE(I18n::has(Language::nl, "no.such.key"));
}

TEST(ReplacePlaceholders, ReplacesKnownNamesAndLeavesEverythingElse)
{
  struct Case {
    const char* text;
    const char* expected;
  };
  // Replacement makes one pass: known names are replaced, and anything else, including empty or
  // unclosed braces, stays as written. A substituted value is not scanned again.
  const Case cases[] = {
      {"Hello {name}.", "Hello Ana."},
      {"{name}{name}", "AnaAna"},
      {"{name} has {count}", "Ana has 3"},
      {"{unknown} stays", "{unknown} stays"},
      {"{} and { } stay", "{} and { } stay"},
      {"{{name}}", "{Ana}"},
      {"open { and close } alone", "open { and close } alone"},
      {"trailing {name", "trailing {name"},
      {"{inject}", "{name}"}, // a value is not expanded again
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replacePlaceholders(c.text, {{"name", "Ana"}, {"count", "3"}, {"inject", "{name}"}}),
              c.expected)
        << c.text;
  }
}

TEST(Language, CodesRoundTripAndOnlyExactCodesParse)
{
  for (Language language : allLanguages)
    EXPECT_EQ(parseLanguage(languageCode(language)), language);
  // Parsing is exact and case-sensitive, with no regions or surrounding spaces. A code outside
  // allLanguages, such as pt, is unknown.
  for (const char* unknown : {"", "DE", "de-DE", "pt", "en "})
    EXPECT_EQ(parseLanguage(unknown), std::nullopt) << unknown;
}

} // namespace
} // namespace tallyhour
