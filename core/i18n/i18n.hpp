#pragma once

#include "core/base/error.hpp"

#include <array>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tallyhour {

enum class Language { de, en, fr, es, it, nl };

inline constexpr Language allLanguages[] = {Language::de, Language::en, Language::fr,
                                            Language::es, Language::it, Language::nl};

std::string_view languageCode(Language language);
// Unknown codes give nullopt; callers fall back to German, the default language.
std::optional<Language> parseLanguage(std::string_view code);

using TextParams = std::initializer_list<std::pair<std::string_view, std::string>>;

// Replaces each `{name}` whose name is in `params`; other braces stay as they are, so a text with a
// placeholder nobody fills still shows where something is missing instead of losing words.
std::string replacePlaceholders(std::string_view text, TextParams params);

// Texts of every language, each catalogue flattened to dotted keys (`{"errors": {"x": "…"}}` holds
// `errors.x`). The built-in set is compiled into the program; other sets exist for texts that arrive
// later (plugins) and for tests.
class TextCatalogues {
public:
  // Merges a catalogue of nested JSON objects whose leaves are texts; later texts win. Anything else
  // (invalid JSON, a leaf that is not a text) is refused with `invalidCatalogue` and adds nothing.
  [[nodiscard]] Result<void> add(Language language, std::string_view jsonText);

  // The text of `language` itself, without fallback.
  const std::string* find(Language language, std::string_view key) const;

  // The text in `language`, then English unless the language is German, then German; nullptr when
  // no catalogue has the key.
  const std::string* resolve(Language language, std::string_view key) const;

  static const TextCatalogues& builtIn();

private:
  using Catalogue = std::map<std::string, std::string, std::less<>>;
  std::array<Catalogue, std::size(allLanguages)> catalogues_;
};

// Looks texts up by key in the current language, then English unless the language is German, then
// German, then gives the key itself. `{name}` placeholders are replaced from `params`; unknown
// placeholders stay as they are.
class I18n {
public:
  explicit I18n(Language language = Language::de,
                const TextCatalogues& catalogues = TextCatalogues::builtIn())
      : language_(language), catalogues_(&catalogues)
  {
  }

  Language language() const { return language_; }
  void setLanguage(Language language) { language_ = language; }

  std::string t(std::string_view key, TextParams params = {}) const;

  // Whether the catalogue of `language` itself holds `key` (no fallback).
  static bool has(Language language, std::string_view key);

private:
  Language language_;
  const TextCatalogues* catalogues_;
};

} // namespace tallyhour
