// A stand-in for the desktop's settings portal on a private session bus: it answers the appearance
// colour scheme with the number given as its argument (1 prefers dark, 2 prefers light) and prints
// "ready" once it owns the portal's name, so a test can start the program against it. It also
// answers the proxy resolver, which WebKit's sandboxed processes ask through the same portal: every
// address goes direct.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.portal.ProxyResolver">
    <method name="Lookup">
      <arg type="s" name="uri" direction="in"/>
      <arg type="as" name="proxies" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

guint32 colorScheme = 0;

void answer(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer)
{
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &space, &key);
  if (g_strcmp0(space, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  // Like the real portal's `Read`: the value wrapped in a second variant.
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(colorScheme))));
}

void resolve(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
             GDBusMethodInvocation* invocation, gpointer)
{
  const gchar* direct[] = {"direct://", nullptr};
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", direct));
}

GVariant* resolverProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                           gpointer)
{
  return g_variant_new_uint32(1);
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fputs("usage: fake_settings_portal <color-scheme>\n", stderr);
    return 2;
  }
  colorScheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(introspection, &error) : nullptr;
  static const GDBusInterfaceVTable settings{answer, nullptr, nullptr, {}};
  static const GDBusInterfaceVTable resolver{resolve, resolverProperty, nullptr, {}};
  if (!node ||
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                        &settings, nullptr, nullptr, &error) == 0 ||
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[1],
                                        &resolver, nullptr, nullptr, &error) == 0) {
    std::fprintf(stderr, "fake_settings_portal: %s\n", error->message);
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        std::puts("ready");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer loop) {
        std::fputs("fake_settings_portal: the portal's name is taken\n", stderr);
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
      },
      loop, nullptr);
  g_main_loop_run(loop);
  return 1;
}
