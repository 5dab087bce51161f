#include "core/storage/preferences.hpp"

#include "core/storage/storage_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tallyhour {
namespace {

struct ThemeCase {
  const char* name;
  std::optional<const char*> stored;       // under the current key
  std::optional<const char*> storedLegacy; // under the key of older versions
  const char* desktop;
  const char* expected;
  bool desktopAsked;
};

const ThemeCase themeCases[] = {
    {"a stored dark wins over a light desktop", "dark", std::nullopt, "light", "dark", false},
    {"a stored light wins over a dark desktop", "light", std::nullopt, "dark", "light", false},
    {"a legacy choice is a choice too", std::nullopt, "dark", "light", "dark", false},
    {"without a choice a dark desktop gives dark", std::nullopt, std::nullopt, "dark", "dark", true},
    {"without a choice a light desktop gives light", std::nullopt, std::nullopt, "light", "light", true},
    {"an odd stored value is no choice", "blue", std::nullopt, "dark", "dark", true},
    {"an odd desktop answer means light", std::nullopt, std::nullopt, "sepia", "light", true},
};

TEST(BootPreferencesTest, AChosenThemeWinsAndOtherwiseTheDesktopDecides)
{
  for (const auto& c : themeCases) {
    SessionStore settings;
    if (c.stored) {
      ASSERT_TRUE(settings.set(storage_keys::theme, *c.stored).has_value());
    }
    if (c.storedLegacy) {
      ASSERT_TRUE(settings.set(storage_keys::legacyTheme, *c.storedLegacy).has_value());
    }
    int asked = 0;
    const auto preferences = readBootPreferences(&settings, [&] {
      ++asked;
      return std::string(c.desktop);
    });
    EXPECT_EQ(preferences.theme, c.expected) << c.name;
    EXPECT_EQ(asked > 0, c.desktopAsked) << c.name;
    // Following the desktop stores nothing: a later change of the desktop is followed too.
    if (!c.stored && !c.storedLegacy) {
      EXPECT_EQ(settings.get(storage_keys::theme).value(), std::nullopt) << c.name;
    }
  }
}

TEST(BootPreferencesTest, WithoutAReadableStoreTheDesktopThemeAndTheDefaultLanguageApply)
{
  const auto preferences = readBootPreferences(nullptr, [] { return std::string("dark"); });
  EXPECT_EQ(preferences.theme, "dark");
  EXPECT_EQ(preferences.language, Language::de);
}

} // namespace
} // namespace tallyhour
