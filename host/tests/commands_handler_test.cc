/*
 * Tests the command dispatcher `handle`, which takes an Environment of callbacks, a command name
 * and JSON arguments. It returns an empty optional for names it does not own, and otherwise either
 * a JSON reply or an error string. The Handler fixture points the data directory into a fresh
 * TempDir and records each resize while returning a result the test can change. ProgressFiles adds
 * a file dialog that records each question and returns a preset answer. The tests reach the
 * outside world only through these callbacks, so they check which callbacks ran and how each
 * callback's result was reported.
 */
#include "commands/handler.h"

#include "commands/regular_file.h"
#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <optional>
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
  // Both callbacks capture this, so a test can change resize_result between calls and then inspect
  // the recorded resizes afterwards.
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
  // Default-constructed, which means a successful result, so resizes succeed until a test stores
  // an error here.
  std::expected<void, std::string> resize_result;
};

TEST_F(Handler, DeclinesNamesThatAreNotItsOwn) {
  // A name that differs only by case or a trailing space, or an empty name, must give an empty
  // optional, meaning "not mine", rather than an error.
  for (const char* name : {"plugin:updater|check", "Read_data_file", "read_data_file ", ""}) {
    EXPECT_FALSE(handle(env, name, json::object()).has_value()) << name;
  }
}

TEST_F(Handler, FileCommandsRoundTripAsJson) {
  // Anything the file commands print to stderr is captured here and then discarded unchecked.
  CaptureStderr();
  const auto written =
      handle(env, "write_data_file", {{"filename", "app_data.json"}, {"contents", "{\"a\":1}"}});
  const auto read = handle(env, "read_data_file", {{"filename", "app_data.json"}});
  GetCapturedStderr();
  ASSERT_TRUE(written && written->has_value());
  // A write replies JSON null, and a read replies with the file's contents as a JSON string, not
  // as parsed JSON.
  EXPECT_EQ(**written, json(nullptr));
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, json("{\"a\":1}"));
}

TEST_F(Handler, ResizeDelegatesToTheShellAndPassesItsErrorOn) {
  const auto done = handle(env, "resize_window", {{"width", 1024}, {"height", 768}});
  ASSERT_TRUE(done && done->has_value());
  EXPECT_EQ(**done, json(nullptr));
  // Exactly one resize reached the shell, carrying the requested width and height.
  EXPECT_EQ(resizes, (decltype(resizes){{1024u, 768u}}));

  // Once the shared result fails, the shell's message comes back as the command's error, unchanged
  // and with no prefix.
  resize_result = std::unexpected(std::string("no main window"));
  const auto refused = handle(env, "resize_window", {{"width", 800}, {"height", 600}});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->error(), "no main window");
}

TEST_F(Handler, ArgumentErrorStopsTheCommandBeforeItRuns) {
  CaptureStderr();
  // Each call has one bad argument: a fractional width, a negative height, a missing height,
  // non-string contents, a misspelled key, a null url, or a missing body.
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
    // Every rejection reads "invalid args `…` for command `name`", and the command name is part of
    // the message.
    EXPECT_TRUE(reply->error().starts_with("invalid args `")) << reply->error();
    EXPECT_NE(reply->error().find(std::string("for command `") + name + "`"), std::string::npos);
  }
  // Empty stderr, no recorded resize and no data directory together show that the arguments are
  // checked before any callback or file access.
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_TRUE(resizes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "com.vocanta.desktop"));
}

TEST_F(Handler, DataDirectoryFailureIsAPathError) {
  // A failing data_dir callback is reported with a "path: " prefix in front of its own message.
  env.data_dir = []() -> std::expected<std::filesystem::path, std::string> {
    return std::unexpected(std::string("no home folder"));
  };
  const auto reply = handle(env, "read_data_file", {{"filename", "app_data.json"}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->error(), "path: no home folder");
}

// The progress-file commands reach a path only through the dialog: the
// page's suggested name is cut to its last part, a cancelled dialog is a
// null result and touches nothing, and what is written or read is the
// chosen file.
class ProgressFiles : public Handler {
 protected:
  ProgressFiles() {
    // The dialog records each question and returns whatever answer holds at the moment of the
    // call.
    env.choose_file = [this](const vocanta::commands::FileQuestion& question) {
      asked.push_back(question);
      return answer;
    };
  }
  std::vector<vocanta::commands::FileQuestion> asked;
  // Holds either a chosen path, an empty optional for a cancelled dialog, or an error string.
  vocanta::commands::FileAnswer answer;
};

TEST_F(ProgressFiles, SaveWritesTheChosenFileAndGivesItsName) {
  const auto target = dir.path() / "elsewhere" / "mine.json";
  std::filesystem::create_directories(target.parent_path());
  write_bytes(target, "old");
  // Mode 0600 is set before the save and checked after it, so the write must keep the existing
  // file's permissions.
  std::filesystem::permissions(target, std::filesystem::perms(0600));
  answer = std::optional(target);
  const auto reply = handle(env, "save_progress_file",
                            {{"title", "Export"}, {"suggested_name", "../../vocanta-progress-2026-12-17.json"},
                             {"contents", "{\"format\":\"vocanta-progress\"}"}});
  ASSERT_TRUE(reply && reply->has_value()) << (reply ? reply->error() : "");
  // The reply is the name of the file actually chosen, not the suggested name.
  EXPECT_EQ(**reply, json("mine.json"));
  EXPECT_EQ(file_text(target), "{\"format\":\"vocanta-progress\"}");
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0600));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, vocanta::commands::FileQuestion::Kind::save);
  EXPECT_EQ(asked[0].title, "Export");
  // The "../../" in the page's suggestion has been cut away, leaving only its last part.
  EXPECT_EQ(asked[0].suggested_name, "vocanta-progress-2026-12-17.json");
}

TEST_F(ProgressFiles, CancelledDialogIsNullAndTouchesNothing) {
  answer = std::optional<std::filesystem::path>();
  for (const auto& [name, args] : std::vector<std::pair<const char*, json>>{
           {"save_progress_file", {{"title", "t"}, {"suggested_name", "a.json"}, {"contents", "{}"}}},
           {"open_progress_file", {{"title", "t"}}}}) {
    const auto reply = handle(env, name, args);
    ASSERT_TRUE(reply && reply->has_value()) << name;
    EXPECT_EQ(**reply, json(nullptr)) << name;
  }
  // The temp directory is still empty, so neither command created the data directory or any file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ProgressFiles, OpenTellsSizeAndTextOrWhyThereIsNoText) {
  const auto file = dir.path() / "picked.json";
  // Size counts bytes: á is two bytes in UTF-8, so the first text is 12 bytes. The lone 0xFF byte
  // makes the second 9 bytes and not valid UTF-8, so its text is null.
  const std::pair<std::string, json> cases[] = {
      {"{\"a\":\"Olá\"}", {{"size", 12}, {"text", "{\"a\":\"Olá\"}"}}},
      {"{\"a\":\"\xff\"}", {{"size", 9}, {"text", nullptr}}},
  };
  for (const auto& [bytes, expected] : cases) {
    write_bytes(file, bytes);
    answer = std::optional(file);
    const auto reply = handle(env, "open_progress_file", {{"title", "Import"}});
    ASSERT_TRUE(reply && reply->has_value()) << (reply ? reply->error() : "");
    EXPECT_EQ(**reply, expected);
  }
  // Over the cap: refused by its size, without reading it.
  std::filesystem::resize_file(file, vocanta::commands::max_data_file + 1);
  const auto large = handle(env, "open_progress_file", {{"title", "Import"}});
  ASSERT_TRUE(large && large->has_value());
  // The reply still reports the true size, with null text.
  EXPECT_EQ(**large, (json{{"size", vocanta::commands::max_data_file + 1}, {"text", nullptr}}));
}

TEST_F(ProgressFiles, FailuresKeepTheirPrefixes) {
  // A chosen file that does not exist gives a "read: " error.
  answer = std::optional(dir.path() / "missing.json");
  auto reply = handle(env, "open_progress_file", {{"title", "t"}});
  ASSERT_TRUE(reply && !reply->has_value());
  EXPECT_TRUE(reply->error().starts_with("read: ")) << reply->error();

  // Saving into a folder that does not exist gives a "write: " error.
  answer = std::optional(dir.path() / "no-such-folder" / "out.json");
  reply = handle(env, "save_progress_file", {{"title", "t"}, {"suggested_name", "a.json"}, {"contents", "{}"}});
  ASSERT_TRUE(reply && !reply->has_value());
  EXPECT_TRUE(reply->error().starts_with("write: ")) << reply->error();

  // A dialog error is passed through word for word.
  answer = std::unexpected(std::string("dialog: another file dialog is open"));
  reply = handle(env, "open_progress_file", {{"title", "t"}});
  ASSERT_TRUE(reply && !reply->has_value());
  EXPECT_EQ(reply->error(), "dialog: another file dialog is open");

  // A missing argument stops the call before any dialog opens.
  reply = handle(env, "save_progress_file", {{"title", "t"}, {"contents", "{}"}});
  ASSERT_TRUE(reply && !reply->has_value());
  EXPECT_TRUE(reply->error().starts_with("invalid args `")) << reply->error();
  // Three questions were asked, by the three calls above; the call with the missing argument never
  // opened the dialog.
  EXPECT_EQ(asked.size(), 3u);
}

}  // namespace
