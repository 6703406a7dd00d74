/*
 * Pins the built-in application config: identity, the single main window and its geometry, the
 * page API switch, per-window command permissions and the updater endpoint template. It then
 * checks make_context. The context refers to the embedded asset table, places web storage under
 * the data home, and fails with an exact message when the content has no index page.
 */
#include "app/vocanta_config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using vocanta::app::app_config;
using vocanta::app::make_context;
using vocanta::bundle::embedded_assets;

TEST(AppConfig, IdentityAndMainWindow) {
  const auto config = app_config();
  EXPECT_EQ(config.product_name, "Vocanta");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.vocanta.desktop");
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Vocanta");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 900);
  EXPECT_TRUE(main.maximized);
  EXPECT_TRUE(main.resizable);
  EXPECT_TRUE(main.scripts_enabled);
}

TEST(AppConfig, PageApiPermissionsAndUpdaterSettings) {
  const auto config = app_config();
  EXPECT_TRUE(config.global_page_api);
  ASSERT_TRUE(config.permissions.contains("main"));
  // Permissions are keyed by window label. Only "main" appears, and it may call exactly these four
  // updater commands.
  EXPECT_EQ(config.permissions.at("main"),
            (std::set<std::string>{"plugin:updater|check", "plugin:updater|download",
                                   "plugin:updater|install",
                                   "plugin:updater|download_and_install"}));
  EXPECT_EQ(config.permissions.size(), 1u);
  const auto& updater = config.plugin_settings.at("updater");
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  // Only the scheme and the placeholder suffix are pinned, so the endpoint's host can change
  // without touching this test.
  EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().starts_with("https://"));
  EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().ends_with(
      "/api/updates/{{target}}-{{arch}}/{{current_version}}"));
}

TEST(GeneratedContext, CarriesTheContentThatHoldsThePage) {
  auto context = make_context(embedded_assets());
  ASSERT_TRUE(context.has_value()) << context.error();
  // Equal data pointers show that the context refers to the same embedded table rather than
  // holding another copy of it.
  EXPECT_EQ(context->assets.data(), embedded_assets().data());
  EXPECT_EQ(context->config.windows.front().label, "main");
}

TEST(GeneratedContext, KeepsWebStorageInTheDataDirectory) {
  // The variable is restored before any ASSERT, because a failing ASSERT returns early and would
  // otherwise leave the altered value for later tests.
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string previous = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/home/learner/data", 1);
  auto context = make_context(embedded_assets());
  if (saved) setenv("XDG_DATA_HOME", previous.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(context.has_value()) << context.error();
  // Storage sits at the data home, then the application identifier, then "webview".
  EXPECT_EQ(context->storage_dir, "/home/learner/data/com.vocanta.desktop/webview");
}

TEST(GeneratedContext, FailsWithoutThePage) {
  // An empty asset set has no index page, so context creation fails with this exact text.
  auto context = make_context({});
  ASSERT_FALSE(context.has_value());
  EXPECT_EQ(context.error(), "the content has no /index.html");
}

}  // namespace
