#include "app/vocanta_config.h"

#include "app/build_settings.h"
#include "commands/data_dir.h"

#include <glib.h>

#include <algorithm>

namespace vocanta::app {

// Settings the shell leaves at the platform's behaviour: the window's
// position (the window manager places it), its frame, title bar and
// shadow, colour theme, dropping files onto the web view, and the web view's
// user agent and background. WebKitGTK has no keyboard zoom of its own, so
// the page's keyboard zoom is off without a setting (Ctrl with "+", "-" or
// "0" reaches the page as ordinary keys), and it offers no form autofill to
// switch.
shell::AppConfig app_config() {
  shell::AppConfig config;
  config.product_name = "Vocanta";
  config.version = VOCANTA_VERSION;
  config.identifier = "com.vocanta.desktop";
  config.icon_resources = "/com/vocanta/desktop/icons";
  config.windows = {shell::WindowConfig{
      .label = "main",
      .page = "index.html",
      .title = "Vocanta",
      .width = 1200,
      .height = 900,
      .maximized = true,
      .resizable = true,
      .scripts_enabled = true,
  }};
  config.global_page_api = true;
  config.permissions = {{"main",
                         {"plugin:updater|check", "plugin:updater|download",
                          "plugin:updater|install", "plugin:updater|download_and_install"}}};
  config.plugin_settings = {
      {"updater", {{"endpoints", {VOCANTA_UPDATE_ENDPOINT}}, {"pubkey", VOCANTA_UPDATE_PUBKEY}}}};
  return config;
}

namespace {

// Beside the data files in the per-user data directory. Without a home
// folder the commands refuse to work, but the page still needs somewhere to
// keep its storage: GLib's data directory always names one.
std::filesystem::path storage_dir(const std::string& identifier) {
  auto data_dir = commands::default_data_dir();
  const std::filesystem::path base =
      data_dir ? *data_dir : std::filesystem::path(g_get_user_data_dir()) / identifier;
  return base / "webview";
}

}  // namespace

std::expected<shell::Context, std::string> make_context(std::span<const bundle::Asset> assets) {
  shell::Context context{app_config(), assets};
  context.storage_dir = storage_dir(context.config.identifier);
  for (const shell::WindowConfig& window : context.config.windows) {
    const std::string key = "/" + window.page;
    if (std::ranges::find(assets, key, &bundle::Asset::key) == assets.end()) {
      return std::unexpected("the content has no " + key);
    }
  }
  return context;
}

}  // namespace vocanta::app
