// A stand-in for the desktop's settings portal on a private session bus: it answers the appearance
// colour scheme with the number given as its argument (1 prefers dark, 2 prefers light) and prints
// "ready" once it owns the portal's name, so a test can start the program against it. It also
// answers the proxy resolver, which WebKit's sandboxed processes ask through the same portal: every
// address goes direct. Its file chooser opens the file whose path the file named by the optional
// second argument holds at the time of the call, and is cancelled while that file is empty or missing.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

guint32 colorScheme = 0;
const char* chosenFileList = nullptr;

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

// The portal's answer comes as the Response signal of a request object named after the caller and
// the token it chose, as the real portal does it.
void openFile(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*,
              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&s&s@a{sv})", nullptr, nullptr, &options);
  const gchar* token = "fake";
  g_variant_lookup(options, "handle_token", "&s", &token);
  std::string caller = sender[0] == ':' ? sender + 1 : sender;
  for (char& c : caller)
    c = c == '.' ? '_' : c;
  const std::string handle = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
  g_variant_unref(options);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));

  std::string chosen;
  if (chosenFileList) {
    std::ifstream list(chosenFileList);
    std::getline(list, chosen);
  }
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  if (!chosen.empty()) {
    gchar* uri = g_filename_to_uri(chosen.c_str(), nullptr, nullptr);
    const gchar* uris[] = {uri, nullptr};
    g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
    g_free(uri);
  }
  g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(ua{sv})", chosen.empty() ? 1U : 0U, &results), nullptr);
}

GVariant* chooserProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                          gpointer)
{
  return g_variant_new_uint32(3);
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2 && argc != 3) {
    std::fputs("usage: fake_settings_portal <color-scheme> [<file holding the chosen path>]\n", stderr);
    return 2;
  }
  colorScheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  chosenFileList = argc == 3 ? argv[2] : nullptr;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GDBusNodeInfo* node = bus ? g_dbus_node_info_new_for_xml(introspection, &error) : nullptr;
  static const GDBusInterfaceVTable settings{answer, nullptr, nullptr, {}};
  static const GDBusInterfaceVTable resolver{resolve, resolverProperty, nullptr, {}};
  static const GDBusInterfaceVTable chooser{openFile, chooserProperty, nullptr, {}};
  if (!node ||
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                        &settings, nullptr, nullptr, &error) == 0 ||
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[1],
                                        &resolver, nullptr, nullptr, &error) == 0 ||
      g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[2], &chooser,
                                        nullptr, nullptr, &error) == 0) {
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
