// The application configuration the shell turns into windows and web views.
// It is a plain value, built once at start and handed to Builder::run().
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vocanta::shell {

struct WindowConfig {
  std::string label;         // the name commands look the window up by
  std::string page;          // path on the content origin, without leading "/"
  std::string title;
  int width = 800;           // inner size in logical pixels when not maximized
  int height = 600;
  bool maximized = false;
  bool resizable = true;
  bool scripts_enabled = true;
};

// Web views keep persistent website data (local storage survives restarts);
// the shell offers no private browsing mode.
struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the per-user data directory
  // GResource folder holding the window icons (PNG); icons are optional.
  std::string icon_resources;
  std::vector<WindowConfig> windows;
  // Publishes window.__VOCANTA__ (core and the plug-ins' members); the
  // internal entry window.__VOCANTA_INTERNALS__ is there either way.
  bool global_page_api = false;
  // Plug-in commands ("plugin:NAME|cmd") each window label may call; the host
  // handler's own commands need no entry.
  std::map<std::string, std::set<std::string>, std::less<>> permissions;
  // One section per plug-in name, handed to that plug-in when it starts.
  nlohmann::json plugin_settings = nlohmann::json::object();
};

}  // namespace vocanta::shell
