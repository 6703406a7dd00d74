// The accessibility bus, as WebKit's sandbox reaches it.
//
// WebKit starts a D-Bus proxy inside bubblewrap for the web process, with
// the folder of the accessibility bus's socket mounted in. An address left
// behind by an earlier session names a folder that is gone (a session bus
// autolaunched on the display outlives the runtime folder of the program
// that started the accessibility bus); bubblewrap then refuses the mount,
// the proxy fails, and no web process ever starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vocanta::shell {

// The address WebKit takes first: AT_SPI_BUS_ADDRESS, else the X display's
// AT_SPI_BUS property. Empty when there is neither. GTK must have opened
// the display.
std::string accessibility_bus_address();

// The folder of the socket that a "unix:path=" address names, when that
// folder does not exist; nothing for any other address.
std::optional<std::string> missing_bus_folder(std::string_view address);

}  // namespace vocanta::shell
