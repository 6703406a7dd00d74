#include "commands/handler.h"

#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
using vocanta::commands::Environment;
using vocanta::commands::handle;
using namespace vocanta::commands::testing_support;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class Handler : public testing::Test {
 protected:
  Handler() {
    env.data_dir = [this]() -> std::expected<std::filesystem::path, std::string> {
      return dir.path() / "com.vocanta.desktop";
    };
    env.resize_main = [this](std::uint32_t w, std::uint32_t h) -> std::expected<void, std::string> {
      resizes.emplace_back(w, h);
      return resize_result;
    };
  }
  TempDir dir;
  Environment env;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
  std::expected<void, std::string> resize_result;
};

TEST_F(Handler, DeclinesNamesThatAreNotItsOwn) {
  for (const char* name : {"plugin:updater|check", "Read_data_file", "read_data_file ", ""}) {
    EXPECT_FALSE(handle(env, name, json::object()).has_value()) << name;
  }
}

TEST_F(Handler, FileCommandsRoundTripAsJson) {
  CaptureStderr();
  const auto written =
      handle(env, "write_data_file", {{"filename", "app_data.json"}, {"contents", "{\"a\":1}"}});
  const auto read = handle(env, "read_data_file", {{"filename", "app_data.json"}});
  GetCapturedStderr();
  ASSERT_TRUE(written && written->has_value());
  EXPECT_EQ(**written, json(nullptr));
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, json("{\"a\":1}"));
}

TEST_F(Handler, ResizeDelegatesToTheShellAndPassesItsErrorOn) {
  const auto done = handle(env, "resize_window", {{"width", 1024}, {"height", 768}});
  ASSERT_TRUE(done && done->has_value());
  EXPECT_EQ(**done, json(nullptr));
  EXPECT_EQ(resizes, (decltype(resizes){{1024u, 768u}}));

  resize_result = std::unexpected(std::string("no main window"));
  const auto refused = handle(env, "resize_window", {{"width", 800}, {"height", 600}});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->error(), "no main window");
}

TEST_F(Handler, ArgumentErrorStopsTheCommandBeforeItRuns) {
  CaptureStderr();
  const std::pair<const char*, json> calls[] = {
      {"resize_window", {{"width", 1024.5}, {"height", 768}}},
      {"resize_window", {{"width", 1024}, {"height", -768}}},
      {"resize_window", {{"width", 1024}}},
      {"write_data_file", {{"filename", "app_data.json"}, {"contents", 1}}},
      {"read_data_file", {{"file", "app_data.json"}}},
      {"open_url", {{"url", nullptr}}},
      {"http_post", {{"url", "http://127.0.0.1:9/"}}},
  };
  for (const auto& [name, args] : calls) {
    const auto reply = handle(env, name, args);
    ASSERT_TRUE(reply.has_value()) << name;
    ASSERT_FALSE(reply->has_value()) << name;
    EXPECT_TRUE(reply->error().starts_with("invalid args `")) << reply->error();
    EXPECT_NE(reply->error().find(std::string("for command `") + name + "`"), std::string::npos);
  }
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_TRUE(resizes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "com.vocanta.desktop"));
}

TEST_F(Handler, DataDirectoryFailureIsAPathError) {
  env.data_dir = []() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(std::string("no home folder"));
  };
  const auto reply = handle(env, "read_data_file", {{"filename", "app_data.json"}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(), "path: no home folder");
}

}  // namespace
