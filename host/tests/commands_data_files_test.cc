#include "commands/data_files.h"

#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace vocanta::commands;
using namespace vocanta::commands::testing_support;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

std::string log_line(const char* command, const fs::path& path) {
  return std::string("[") + command + "] path: \"" + path.string() + "\"\n";
}

struct NameCase {
  std::string name;
  bool plain;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << testing::PrintToString(c.name); }

class FileName : public testing::TestWithParam<NameCase> {
 protected:
  TempDir dir;
  fs::path data_dir() const { return dir.path() / "data"; }
};

TEST_P(FileName, IsCheckedBeforeAnyLogLineOrDiskAccess) {
  const NameCase& c = GetParam();
  CaptureStderr();
  const auto written = write_data_file(data_dir(), c.name, "{}");
  const std::string write_log = GetCapturedStderr();
  CaptureStderr();
  const auto read = read_data_file(data_dir(), c.name);
  const std::string read_log = GetCapturedStderr();

  if (c.plain) {
    EXPECT_TRUE(written.has_value()) << written.error();
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, "{}");
    EXPECT_EQ(write_log, log_line("write_data_file", data_dir() / c.name));
    EXPECT_EQ(read_log, log_line("read_data_file", data_dir() / c.name));
  } else {
    ASSERT_FALSE(written.has_value());
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(written.error().starts_with("path: ")) << written.error();
    EXPECT_TRUE(read.error().starts_with("path: ")) << read.error();
    EXPECT_EQ(write_log, "");
    EXPECT_EQ(read_log, "");
    EXPECT_FALSE(fs::exists(data_dir())) << "the refused name touched the disk";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FileName,
    testing::Values(NameCase{"app_data.json", true}, NameCase{"user custom \xC3\xA9.json", true},
                    NameCase{"..data", true}, NameCase{"..", false}, NameCase{".", false},
                    NameCase{"", false}, NameCase{"a/b", false}, NameCase{"../app_data.json", false},
                    NameCase{"/etc/passwd", false}, NameCase{"trailing/", false},
                    NameCase{std::string("a\0b", 3), false}));

TEST(DataDir, UnresolvedGivesPathErrorWithoutLogLine) {
  const DataDir missing = std::unexpected(std::string("no home folder"));
  CaptureStderr();
  const auto read = read_data_file(missing, "app_data.json");
  const auto written = write_data_file(missing, "app_data.json", "{}");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(read.error(), "path: no home folder");
  EXPECT_EQ(written.error(), "path: no home folder");
}

TEST(LogLine, QuotesThePathWithJsonEscapes) {
  TempDir dir;
  const fs::path odd = dir.path() / "q\"b\\s\nt\t\x01\x7F caf\xC3\xA9";
  CaptureStderr();
  ASSERT_TRUE(write_data_file(odd, "app_data.json", "{}").has_value());
  const std::string expected = "[write_data_file] path: \"" + dir.path().string() +
                               "/q\\\"b\\\\s\\nt\\t\\u0001\\u007f caf\xC3\xA9/app_data.json\"\n";
  EXPECT_EQ(GetCapturedStderr(), expected);
}

TEST(LogLine, EscapesEveryControlCharacterAndNothingElse) {
  const struct {
    std::string path, quoted;
  } cases[] = {
      {"/home/l\xC3\xA9" "a/data", "\"/home/l\xC3\xA9" "a/data\""},
      {std::string("/a\0b", 4), "\"/a\\u0000b\""},
      {"/\x1B[31m", "\"/\\u001b[31m\""},
      // C1 controls, U+0080 to U+009F, written in UTF-8
      {"/next\xC2\x85line", "\"/next\\u0085line\""},
      {"/\xC2\x9F\xC2\xA0", "\"/\\u009f\xC2\xA0\""},
      // bytes that are not UTF-8 go out as they are
      {"/caf\xE9\xC2", "\"/caf\xE9\xC2\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoted_path(c.path), c.quoted) << testing::PrintToString(c.path);
  }
}

class DataFile : public testing::Test {
 protected:
  void SetUp() override { CaptureStderr(); }
  void TearDown() override { GetCapturedStderr(); }
  TempDir dir;
};

TEST_F(DataFile, ReadOfAMissingFileFailsAndCreatesNothing) {
  const auto read = read_data_file(dir.path() / "data", "app_data.json");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "read: No such file or directory");
  EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST_F(DataFile, ReadRefusesInvalidUtf8AndDirectories) {
  write_bytes(dir.path() / "latin1.json", "\"caf\xE9\"");
  fs::create_directory(dir.path() / "folder");
  for (const char* name : {"latin1.json", "folder"}) {
    const auto read = read_data_file(dir.path(), name);
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_TRUE(read.error().starts_with("read: ")) << read.error();
  }
}

TEST_F(DataFile, WriteCreatesTheDirectoryAndReplacesWholeContent) {
  const fs::path data_dir = dir.path() / "share" / "com.vocanta.desktop";
  ASSERT_TRUE(write_data_file(data_dir, "app_data.json", "{\"long\":\"first content\"}").has_value());
  ASSERT_TRUE(write_data_file(data_dir, "app_data.json", "{}").has_value());
  EXPECT_EQ(file_text(data_dir / "app_data.json"), "{}");
  EXPECT_EQ(read_data_file(data_dir, "app_data.json").value(), "{}");
}

TEST_F(DataFile, EmptyContentsGiveAnEmptyFile) {
  write_bytes(dir.path() / "user_custom.json", "[\"old\"]");
  ASSERT_TRUE(write_data_file(dir.path(), "user_custom.json", "").has_value());
  EXPECT_EQ(fs::file_size(dir.path() / "user_custom.json"), 0u);
  EXPECT_EQ(read_data_file(dir.path(), "user_custom.json").value(), "");
}

TEST_F(DataFile, WritesLeaveNoTemporaryFileBehind) {
  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{\"a\":1}").has_value());
  fs::create_directory(dir.path() / "taken");
  const auto refused = write_data_file(dir.path(), "taken", "{}");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("write: ")) << refused.error();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"app_data.json", "taken"}));
}

TEST_F(DataFile, DirectoryThatCannotBeCreatedGivesCreateDirError) {
  write_bytes(dir.path() / "plain-file", "x");
  const auto written = write_data_file(dir.path() / "plain-file" / "data", "app_data.json", "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("create dir: ")) << written.error();
}

}  // namespace
