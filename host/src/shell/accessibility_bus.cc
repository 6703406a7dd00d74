/*
 * Finds the accessibility bus address and checks whether the folder of its socket exists.
 * accessibility_bus_address prefers the AT_SPI_BUS_ADDRESS environment variable and otherwise
 * reads the AT_SPI_BUS property of the X11 root window. missing_bus_folder parses the first entry
 * of a D-Bus address string and reports a socket folder that is not a directory.
 */
#include "shell/accessibility_bus.h"

#include "glib/handles.h"

#include <gdk/gdkx.h>
#include <glib.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace vocanta::shell {
namespace {

std::string root_window_property(GdkDisplay* display, const char* name) {
  if (!GDK_IS_X11_DISPLAY(display)) return {};
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  // With True the atom is only looked up, never created, so a display without it gives None.
  const Atom atom = XInternAtom(x, name, True);
  if (atom == None) return {};
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // Reads at most 4096 32-bit units, 16 KiB; a longer value is cut off.
  if (XGetWindowProperty(x, DefaultRootWindow(x), atom, 0, 4096, False, AnyPropertyType, &type,
                         &format, &items, &left, &data) != Success) {
    return {};
  }
  std::string value;
  // Only 8-bit data is taken as text; any other format gives an empty string.
  if (data != nullptr && format == 8) value.assign(reinterpret_cast<const char*>(data), items);
  if (data != nullptr) XFree(data);
  return value;
}

}  // namespace

std::string accessibility_bus_address() {
  if (const char* address = g_getenv("AT_SPI_BUS_ADDRESS"); address != nullptr && *address != '\0') {
    return address;
  }
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? root_window_property(display, "AT_SPI_BUS") : std::string();
}

std::optional<std::string> missing_bus_folder(std::string_view address) {
  // Only the first of several addresses is tried first; it is the one that
  // names the socket when the bus runs on this machine.
  address = address.substr(0, address.find(';'));
  constexpr std::string_view transport = "unix:";
  if (!address.starts_with(transport)) return std::nullopt;
  address.remove_prefix(transport.size());
  while (!address.empty()) {
    // Pairs are separated by commas; std::min lets the last pair, which has no trailing comma,
    // empty the rest.
    const std::string_view pair = address.substr(0, address.find(','));
    address.remove_prefix(std::min(address.size(), pair.size() + 1));
    constexpr std::string_view key = "path=";
    if (!pair.starts_with(key)) continue;
    // Values in D-Bus addresses may be percent-escaped, so the path is unescaped before it is
    // used.
    const glib::GCharPtr path(
        g_uri_unescape_string(std::string(pair.substr(key.size())).c_str(), nullptr));
    if (!path) return std::nullopt;
    glib::GCharPtr folder(g_path_get_dirname(path.get()));
    // Example: "unix:path=/tmp/at/bus" gives "/tmp/at" only if that is not a directory; a non-unix
    // transport or an address without path= gives nullopt.
    if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) return std::nullopt;
    return std::string(folder.get());
  }
  return std::nullopt;
}

}  // namespace vocanta::shell
