#include "shell/gtk/desktop_appearance.hpp"

#include "shell/app/desktop_theme.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace tallyhour::shell {
namespace {

// The first page waits for the answer; a portal that is still starting gets this long.
constexpr int portalTimeoutMs = 1000;

std::optional<std::uint32_t> portalColorScheme(GDBusConnection* bus)
{
  if (!bus)
    return std::nullopt;
  GError* error = nullptr;
  // `Read` is answered by every portal version (`ReadOne` only from version 2 on).
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, portalTimeoutMs, nullptr, &error);
  if (!reply) {
    g_error_free(error); // no portal, or one without the setting: GTK's setting decides
    return std::nullopt;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  // `Read` wraps the value in a second variant.
  while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<std::uint32_t> scheme;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
    scheme = g_variant_get_uint32(value);
  g_variant_unref(value);
  return scheme;
}

} // namespace

std::string readDesktopTheme(GDBusConnection* bus)
{
  gboolean prefersDark = FALSE;
  gchar* themeName = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefersDark, "gtk-theme-name", &themeName,
                 nullptr);
  std::string theme = desktopThemeFrom(portalColorScheme(bus), prefersDark, themeName ? themeName : "");
  g_free(themeName);
  return theme;
}

} // namespace tallyhour::shell
