#pragma once

#include "core/i18n/i18n.hpp"
#include "core/storage/settings_store.hpp"

#include <functional>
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
// when it is missing or not a known code. A store that cannot be read (or none, `nullptr`) gives
// the defaults. A theme the user chose always wins; without one, `desktopTheme` is asked for the
// desktop's light or dark preference (anything but `dark` means light).
BootPreferences readBootPreferences(KeyValueStore* settings,
                                    const std::function<std::string()>& desktopTheme);

// Refuses anything but `light` and `dark` with `invalidTheme`.
[[nodiscard]] Result<void> storeTheme(KeyValueStore& settings, std::string_view theme);
[[nodiscard]] Result<void> storeLanguage(KeyValueStore& settings, Language language);

} // namespace tallyhour
