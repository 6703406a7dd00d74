/*
 * Tests how the shell learns the desktop's languages and colour scheme. web_view_languages turns
 * GLib's locale-name list into web view languages, and color_scheme_from_reply reads a Settings
 * portal reply; both are checked on tables of inputs. FakePortal runs a Settings portal on a
 * private test bus, in a thread and main context of its own. With it, read_portal_color_scheme is
 * checked against a portal with ReadOne, one with only Read, a bus without a portal, and no bus at
 * all.
 */
#include "shell/desktop_preferences.h"

#include "glib/handles.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vocanta::glib::GObjectPtr;
using vocanta::glib::GVariantPtr;
using vocanta::shell::ColorScheme;
using vocanta::shell::color_scheme_from_reply;
using vocanta::shell::read_portal_color_scheme;
using vocanta::shell::web_view_languages;

TEST(DesktopPreferences, LanguagesFromTheLocaleNames) {
  struct Case {
    const char* name;
    std::vector<const char*> names;  // as GLib gives them, without the final null
    std::vector<std::string> languages;
  };
  // Encoding suffixes and "@modifier" are dropped and repeats left out, so "fr_FR.UTF-8" and
  // "fr_FR" both yield one "fr_FR"; C and POSIX give no language.
  const Case cases[] = {
      {"LANG=fr_FR.UTF-8", {"fr_FR.UTF-8", "fr_FR", "fr.UTF-8", "fr", "C"}, {"fr_FR", "fr"}},
      {"LANGUAGE=pt_PT:en with a modifier",
       {"pt_PT", "pt", "en", "ca_ES@valencia", "ca_ES", "C"},
       {"pt_PT", "pt", "en", "ca_ES"}},
      {"the C locale names no language", {"C.UTF-8", "C"}, {}},
      {"POSIX neither", {"POSIX"}, {}},
      {"nothing at all", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> names = c.names;
    // The function reads a null-terminated array, the form g_get_language_names returns.
    names.push_back(nullptr);
    EXPECT_EQ(web_view_languages(names.data()), c.languages) << c.name;
  }
  EXPECT_TRUE(web_view_languages(nullptr).empty());
}

TEST(DesktopPreferences, ColourSchemeFromThePortalsReply) {
  struct Case {
    const char* name;
    GVariant* reply;  // floating until taken below
    std::optional<ColorScheme> scheme;
  };
  const Case cases[] = {
      {"ReadOne, dark", g_variant_new("(v)", g_variant_new_uint32(1)), ColorScheme::dark},
      {"ReadOne, light", g_variant_new("(v)", g_variant_new_uint32(2)), ColorScheme::light},
      {"ReadOne, no preference", g_variant_new("(v)", g_variant_new_uint32(0)),
       ColorScheme::no_preference},
      {"ReadOne, a value the portal does not define", g_variant_new("(v)", g_variant_new_uint32(7)),
       ColorScheme::no_preference},
      {"Read, dark in two variants",
       g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(1))), ColorScheme::dark},
      {"a text instead of a number", g_variant_new("(v)", g_variant_new_string("dark")),
       std::nullopt},
      {"two values", g_variant_new("(vv)", g_variant_new_uint32(1), g_variant_new_uint32(2)),
       std::nullopt},
  };
  for (const Case& c : cases) {
    // g_variant_ref_sink turns the floating reference into a normal one, which reply then holds.
    const GVariantPtr reply(g_variant_ref_sink(c.reply));
    EXPECT_EQ(color_scheme_from_reply(reply.get()), c.scheme) << c.name;
  }
  EXPECT_EQ(color_scheme_from_reply(nullptr), std::nullopt);
}

// A desktop portal's Settings interface on a private session bus, answering
// color-scheme with `value`; `read_one` false plays a portal from before
// ReadOne, which knows only Read. It serves from a thread of its own while the
// test thread waits in the call under test.
class FakePortal {
 public:
  // Returns only after serve has registered the object and asked for the portal's name, so the
  // call under test cannot reach the bus before the portal is there.
  FakePortal(const std::string& address, std::uint32_t value, bool read_one)
      : value_(value), read_one_(read_one) {
    std::promise<void> ready;
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    ready.get_future().wait();
  }

  // The quit is posted to the portal's own context because its loop runs on that thread; join then
  // waits for serve to unregister the object and close the connection.
  ~FakePortal() {
    g_main_context_invoke(context_, [](gpointer loop) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }

 private:
  static constexpr const char* xml_with_read_one =
      "<node><interface name='org.freedesktop.portal.Settings'>"
      "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method>"
      "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method></interface></node>";
  static constexpr const char* xml_read_only =
      "<node><interface name='org.freedesktop.portal.Settings'>"
      "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='v' direction='out'/></method></interface></node>";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    const auto* portal = static_cast<const FakePortal*>(data);
    const gchar* group = nullptr;
    const gchar* key = nullptr;
    // Both methods take the group and the key as two strings; "&s" points into parameters instead
    // of copying.
    g_variant_get(parameters, "(&s&s)", &group, &key);
    // Any other group or key is answered with NotFound.
    if (std::string(group) != "org.freedesktop.appearance" || std::string(key) != "color-scheme") {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                 "no such setting");
      return;
    }
    GVariant* value = g_variant_new_uint32(portal->value_);
    // Read wraps the value in one variant more than ReadOne.
    if (std::string(method) == "Read") value = g_variant_new_variant(value);
    // Example: value 1 through Read gives "(v)" holding a variant of uint32 1; through ReadOne,
    // "(v)" holding uint32 1.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  }

  void serve(const std::string& address, std::promise<void>& ready) {
    context_ = g_main_context_new();
    // Pushed before connecting, so the connection's callbacks, on_call among them, are run by this
    // thread's loop and not by the test thread.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    {
      GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
          address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr));
      GDBusNodeInfo* node =
          g_dbus_node_info_new_for_xml(read_one_ ? xml_with_read_one : xml_read_only, nullptr);
      const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      const guint object = g_dbus_connection_register_object(
          connection.get(), "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable, this,
          nullptr, nullptr);
      // Owning org.freedesktop.portal.Desktop is what lets read_portal_color_scheme find this
      // object; the reply is held only so that it is released.
      GVariantPtr owned(g_dbus_connection_call_sync(
          connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
      // Set only once the name has been requested; the constructor waits on it.
      ready.set_value();
      g_main_loop_run(loop_);
      // Reached after the destructor's quit: the object is unregistered and the connection closed
      // while this context is still the thread default.
      g_dbus_connection_unregister_object(connection.get(), object);
      g_dbus_node_info_unref(node);
      g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::uint32_t value_;
  bool read_one_;
  // Both are set on the serving thread before ready is signalled, so the destructor finds them
  // set.
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

TEST(DesktopPreferences, AsksThePortalOnTheSessionBus) {
  // g_test_dbus_up also points DBUS_SESSION_BUS_ADDRESS at this private bus, which is how
  // read_portal_color_scheme reaches it.
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  const std::string address = g_test_dbus_get_bus_address(bus);
  {
    // Each portal lives in its own block, so the first gives up the name before the second asks
    // for it.
    const FakePortal portal(address, 1, true);
    EXPECT_EQ(read_portal_color_scheme(2000ms), ColorScheme::dark) << "ReadOne";
  }
  {
    const FakePortal portal(address, 2, false);
    EXPECT_EQ(read_portal_color_scheme(2000ms), ColorScheme::light) << "Read only";
  }
  // The bus is still up but both portals are gone, so no one owns the portal name.
  EXPECT_EQ(read_portal_color_scheme(2000ms), std::nullopt) << "a bus without a portal";
  g_test_dbus_down(bus);
  g_object_unref(bus);

  // No bus is known: none is started, and nothing is asked.
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  // Copied because the pointer from g_getenv may not stay valid once the variable is changed
  // below.
  const std::string saved_runtime = runtime ? runtime : "";
  g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // With no bus address and a runtime folder that does not exist, neither route can lead to a
  // session bus.
  g_setenv("XDG_RUNTIME_DIR", "/nonexistent", TRUE);
  EXPECT_EQ(read_portal_color_scheme(2000ms), std::nullopt) << "no bus";
  if (runtime) g_setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), TRUE);
  else g_unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
