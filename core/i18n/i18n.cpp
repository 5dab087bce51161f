/*
 * Stores per-language text catalogues, looks texts up with a language fallback, and fills {name}
 * placeholders. add parses a JSON catalogue, flattens nested objects into dotted keys and merges
 * them only when every leaf is a string. builtIn loads the embedded catalogues once into a shared
 * static. I18n::t resolves a key through the fallback chain, falls back to the key itself when no
 * catalogue has it, and then replaces placeholders.
 */
#include "core/i18n/i18n.hpp"

#include <tallyhour/assets/embedded_texts.hpp>

#include <nlohmann/json.hpp>

#include <cassert>
#include <cstddef>
#include <vector>

namespace tallyhour {
namespace {

// This order must match the Language enum, because indexOf uses the enum value as the array index.
constexpr std::array<std::string_view, std::size(allLanguages)> languageCodes = {"de", "en", "fr",
                                                                                 "es", "it", "nl"};

std::size_t indexOf(Language language)
{
  return static_cast<std::size_t>(language);
}

// Collects the leaves first so that a refused catalogue leaves nothing half-merged behind.
bool flatten(const nlohmann::json& node, const std::string& prefix,
             std::vector<std::pair<std::string, std::string>>& out)
{
  for (const auto& [name, value] : node.items()) {
    // {"a":{"b":"x"}} yields the key "a.b" with the text "x".
    std::string key = prefix.empty() ? name : prefix + "." + name;
    if (value.is_object()) {
      if (!flatten(value, key, out))
        return false;
    } else if (value.is_string()) {
      out.emplace_back(std::move(key), value.get<std::string>());
    } else {
      // A number, array, boolean or null leaf refuses the whole catalogue.
      return false;
    }
  }
  return true;
}

} // namespace

std::string_view languageCode(Language language)
{
  return languageCodes[indexOf(language)];
}

std::optional<Language> parseLanguage(std::string_view code)
{
  for (Language language : allLanguages) {
    if (languageCode(language) == code)
      return language;
  }
  return std::nullopt;
}

std::string replacePlaceholders(std::string_view text, TextParams params)
{
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos)
      break;
    // Searching for either brace makes an earlier unclosed one literal: with b="X", "{a{b}"
    // becomes "{aX".
    std::size_t close = text.find_first_of("{}", open + 1);
    out.append(text, pos, open - pos);
    if (close == std::string_view::npos || text[close] == '{') {
      // A lone or nested opening brace is literal text; the next brace may still start a placeholder.
      out += '{';
      pos = open + 1;
      continue;
    }
    std::string_view name = text.substr(open + 1, close - open - 1);
    const std::string* value = nullptr;
    // With duplicate names in params, the first one wins.
    for (const auto& [paramName, paramValue] : params) {
      if (paramName == name) {
        value = &paramValue;
        break;
      }
    }
    if (value)
      out += *value;
    else
      out.append(text, open, close - open + 1);
    pos = close + 1;
  }
  if (pos < text.size())
    out.append(text, pos);
  return out;
}

Result<void> TextCatalogues::add(Language language, std::string_view jsonText)
{
  // On a parse error this gives a discarded value, which is not an object and is refused below.
  nlohmann::json document = nlohmann::json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object())
    return fail("invalidCatalogue", "A text catalogue must be a JSON object");
  std::vector<std::pair<std::string, std::string>> texts;
  if (!flatten(document, {}, texts))
    return fail("invalidCatalogue", "Every leaf of a text catalogue must be a string");
  Catalogue& catalogue = catalogues_[indexOf(language)];
  for (auto& [key, text] : texts)
    catalogue.insert_or_assign(std::move(key), std::move(text));
  return {};
}

const std::string* TextCatalogues::find(Language language, std::string_view key) const
{
  const Catalogue& catalogue = catalogues_[indexOf(language)];
  auto it = catalogue.find(key);
  return it == catalogue.end() ? nullptr : &it->second;
}

const std::string* TextCatalogues::resolve(Language language, std::string_view key) const
{
  if (const std::string* text = find(language, key))
    return text;
  // German and English skip the English step, and English goes straight to German.
  if (language != Language::de && language != Language::en) {
    if (const std::string* text = find(Language::en, key))
      return text;
  }
  // German is the last fallback, so a German key that is missing gives nullptr.
  if (language != Language::de)
    return find(Language::de, key);
  return nullptr;
}

const TextCatalogues& TextCatalogues::builtIn()
{
  // The static is initialised once, on first call, and shared by every I18n that uses the default
  // catalogues.
  static const TextCatalogues catalogues = [] {
    TextCatalogues result;
    for (const auto& [code, json] : assets::embeddedTexts()) {
      std::optional<Language> language = parseLanguage(code);
      assert(language && "embedded catalogue for an unknown language");
      // Without asserts, an unknown language code is skipped and its texts are not loaded.
      if (!language)
        continue;
      [[maybe_unused]] Result<void> added = result.add(*language, json);
      // The catalogue test reads the same files, so a broken catalogue never ships; at run time
      // the texts of that language fall back like missing keys.
      assert(added && "embedded text catalogue is invalid");
    }
    return result;
  }();
  return catalogues;
}

std::string I18n::t(std::string_view key, TextParams params) const
{
  const std::string* text = catalogues_->resolve(language_, key);
  // For a missing key the key itself is used as the text, and its placeholders are still filled.
  return replacePlaceholders(text ? std::string_view(*text) : key, params);
}

bool I18n::has(Language language, std::string_view key)
{
  // This always checks the built-in catalogues, not the catalogues an I18n instance was given.
  return TextCatalogues::builtIn().find(language, key) != nullptr;
}

} // namespace tallyhour
