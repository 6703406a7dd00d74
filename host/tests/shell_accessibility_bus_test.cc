/*
 * Checks missing_bus_folder on a table of D-Bus addresses. It must give the decoded folder of the
 * first unix path when that folder does not exist. It must give nothing for an empty address, an
 * existing folder, an abstract socket or a TCP address. The "%20" case expects the folder name
 * decoded to a space.
 */
#include "shell/accessibility_bus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using vocanta::shell::missing_bus_folder;

TEST(AccessibilityBus, NamesTheSocketFolderOnlyWhenItIsGone) {
  const std::string here = std::filesystem::temp_directory_path().string();
  struct Case {
    std::string address;
    std::optional<std::string> missing;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"unix:path=/nonexistent/run/at-spi/bus", "/nonexistent/run/at-spi"},
      {"unix:path=/nonexistent/run/at-spi/bus_0,guid=3f1e", "/nonexistent/run/at-spi"},
      {"unix:guid=3f1e,path=/nonexistent/at%20spi/bus", "/nonexistent/at spi"},
      {"unix:path=" + here + "/bus", std::nullopt},
      // the first address is the local socket; later ones are not looked at
      {"unix:path=" + here + "/bus;unix:path=/nonexistent/bus", std::nullopt},
      {"unix:abstract=/tmp/dbus-XyZ,guid=3f1e", std::nullopt},
      {"tcp:host=localhost,port=4242", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(missing_bus_folder(c.address), c.missing) << c.address;
}

}  // namespace
