#pragma once

#include "core/i18n.hpp"
#include "core/storage/settings_store.hpp"

#include <string>
#include <string_view>

namespace tallyhour {

// What the page needs before its first paint.
struct BootPreferences {
  std::string theme = "light"; // `light` or `dark`
  Language language = Language::de;
};

// Reads theme and language from the settings store. Values of older versions under the legacy keys
// are copied to the current keys first: the theme when the current key is missing, the language
// when it is missing or not a known code. A store that cannot be read gives the defaults.
BootPreferences readBootPreferences(KeyValueStore& settings);

// Refuses anything but `light` and `dark` with `invalidTheme`.
Result<void> storeTheme(KeyValueStore& settings, std::string_view theme);
Result<void> storeLanguage(KeyValueStore& settings, Language language);

} // namespace tallyhour
