#include "core/storage/preferences.hpp"

#include "core/base/log.hpp"
#include "core/storage/storage_keys.hpp"

namespace tallyhour {
namespace {

bool isTheme(std::string_view value)
{
  return value == "light" || value == "dark";
}

using Accept = bool (*)(std::string_view);

// The current key's value while `keep` accepts it, else the legacy key's value if `take` accepts
// that one, copied to the current key.
std::optional<std::string> migrated(KeyValueStore& settings, std::string_view key, std::string_view legacyKey,
                                    Accept keep, Accept take)
{
  auto current = settings.get(key);
  if (!current) {
    logFailure("A preference could not be read:", current.error());
    return std::nullopt;
  }
  if (*current && keep(**current))
    return *current;
  auto legacy = settings.get(legacyKey);
  if (!legacy || !*legacy || !take(**legacy))
    return *current;
  if (auto copied = settings.set(key, **legacy); !copied)
    logFailure("A legacy preference could not be copied:", copied.error());
  return *legacy;
}

} // namespace

BootPreferences readBootPreferences(KeyValueStore* settings, const std::function<std::string()>& desktopTheme)
{
  BootPreferences preferences;
  // The legacy theme only fills a missing key; a present but odd value stays and is no choice.
  const auto theme = settings ? migrated(
                                    *settings, storage_keys::theme, storage_keys::legacyTheme,
                                    [](std::string_view) { return true; }, isTheme)
                              : std::nullopt;
  if (theme && isTheme(*theme))
    preferences.theme = *theme;
  else if (desktopTheme() == "dark")
    preferences.theme = "dark";
  if (!settings)
    return preferences;
  const Accept known = [](std::string_view value) { return parseLanguage(value).has_value(); };
  const auto language = migrated(*settings, storage_keys::locale, storage_keys::legacyLocale, known, known);
  if (language)
    preferences.language = parseLanguage(*language).value_or(Language::de);
  return preferences;
}

[[nodiscard]] Result<void> storeTheme(KeyValueStore& settings, std::string_view theme)
{
  if (!isTheme(theme))
    return fail("invalidTheme", std::string(theme));
  return settings.set(storage_keys::theme, theme);
}

[[nodiscard]] Result<void> storeLanguage(KeyValueStore& settings, Language language)
{
  return settings.set(storage_keys::locale, languageCode(language));
}

} // namespace tallyhour
