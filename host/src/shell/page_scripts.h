// The scripts the shell runs at document start in every page of its windows.
#pragma once

#include "shell/plugin.h"

#include <string>
#include <string_view>
#include <vector>

namespace vocanta::shell {

// Name of the script message handler the page posts calls to.
inline constexpr std::string_view bridge_handler_name = "vocanta";

// The internal entry, which puts `call_token` (hexadecimal digits) before
// every call; when the configuration publishes the global page API, also
// that API and the plug-ins' members of it. One source text.
std::string page_scripts(bool global_page_api, const std::vector<Plugin>& plugins,
                         std::string_view call_token);

}  // namespace vocanta::shell
