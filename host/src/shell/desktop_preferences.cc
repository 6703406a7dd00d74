/*
 * Carries the desktop's languages and colour scheme over to the web view. follow_desktop filters
 * GLib's language names into the context's preferred languages. It then asks the settings portal
 * on the session bus for the appearance colour scheme and, when the answer is dark or light, sets
 * GTK's prefer-dark-theme setting to match.
 */
#include "shell/desktop_preferences.h"

#include "glib/handles.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string_view>

namespace vocanta::shell {

using namespace glib;

namespace {

// The portal answers in milliseconds; a start never waits long for it.
constexpr std::chrono::milliseconds portal_limit{500};

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* settings_interface = "org.freedesktop.portal.Settings";

// GIO would start a bus of its own (dbus-launch) when none is known; a
// desktop session always announces its bus in one of these two ways.
bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  // With no address in the environment, a socket named bus in the user runtime folder counts as a
  // known bus.
  const GCharPtr socket(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  return g_file_test(socket.get(), G_FILE_TEST_EXISTS);
}

}  // namespace

std::vector<std::string> web_view_languages(const char* const* locale_names) {
  std::vector<std::string> languages;
  // Skips C, POSIX and any name with a codeset or modifier: from en_US.UTF-8, en_US, en and C,
  // only en_US and en are kept.
  for (; locale_names != nullptr && *locale_names != nullptr; ++locale_names) {
    const std::string_view name = *locale_names;
    if (name.empty() || name == "C" || name == "POSIX" ||
        name.find_first_of(".@") != std::string_view::npos) {
      continue;
    }
    languages.emplace_back(name);
  }
  return languages;
}

std::optional<ColorScheme> color_scheme_from_reply(GVariant* reply) {
  if (reply == nullptr) return std::nullopt;
  // The extra reference lets value be reset to its children without freeing the caller's reply.
  GVariantPtr value(g_variant_ref(reply));
  if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_TUPLE)) {
    // A method reply comes as a tuple, and only a one-element tuple is accepted.
    if (g_variant_n_children(value.get()) != 1) return std::nullopt;
    value.reset(g_variant_get_child_value(value.get(), 0));
  }
  // ReadOne gives the value in one variant, the older Read in two.
  while (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT)) {
    value.reset(g_variant_get_variant(value.get()));
  }
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  // 1 means dark and 2 means light; 0 and any other value mean no preference.
  switch (g_variant_get_uint32(value.get())) {
    case 1:
      return ColorScheme::dark;
    case 2:
      return ColorScheme::light;
    default:
      return ColorScheme::no_preference;
  }
}

std::optional<ColorScheme> read_portal_color_scheme(std::chrono::milliseconds limit) {
  if (!session_bus_known()) return std::nullopt;
  GError* raw_error = nullptr;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  // error owns whatever g_bus_get_sync set, so it is freed on every path out.
  GErrorPtr error(raw_error);
  if (!bus) return std::nullopt;
  // ReadOne is the portal's present method; portals before version 2 of the
  // interface have only Read.
  for (const char* method : {"ReadOne", "Read"}) {
    raw_error = nullptr;
    // The D-Bus timeout is the given limit in milliseconds, so each of the two calls at most waits
    // that long.
    const GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), portal_name, portal_path, settings_interface, method,
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, &raw_error));
    error.reset(raw_error);
    if (reply) return color_scheme_from_reply(reply.get());
    // Only an unknown-method error moves on to Read; any other failure gives up at once.
    if (!g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) break;
  }
  return std::nullopt;
}

void follow_desktop(WebKitWebContext* context) {
  const std::vector<std::string> languages = web_view_languages(g_get_language_names());
  // With no usable language name, the context's languages stay as they were.
  if (!languages.empty()) {
    std::vector<const char*> list;
    for (const std::string& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
  }
  const std::optional<ColorScheme> scheme = read_portal_color_scheme(portal_limit);
  // no_preference, or a portal that could not be read, leaves the GTK setting alone.
  if (scheme && *scheme != ColorScheme::no_preference) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *scheme == ColorScheme::dark ? TRUE : FALSE, nullptr);
  }
}

}  // namespace vocanta::shell
