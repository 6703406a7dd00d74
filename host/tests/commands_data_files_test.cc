/*
 * Tests read_data_file and write_data_file on a real temporary directory. A file name is checked
 * before any log line or disk access. Each access logs one stderr line with the path quoted in
 * JSON style, and each failure is prefixed by its stage: "path:", "read:", "write:" or "create
 * dir:". Writes replace content without leaving temporary files, refuse special files, keep the
 * file mode and write through symlinks. Unreadable content is set aside before it is replaced, and
 * the first change of each day leaves a dated backup. With a SeenFiles memory, a write is refused
 * when the file changed since the page last read or wrote it.
 */
#include "commands/data_files.h"
#include "commands/file_history.h"

#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace vocanta::commands;
using namespace vocanta::commands::testing_support;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

// Builds the exact expected log line for plain paths that need no escaping.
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
  // The data subdirectory is never created in advance, so a refused name can be checked for not
  // having touched the disk.
  fs::path data_dir() const { return dir.path() / "data"; }
};

TEST_P(FileName, IsCheckedBeforeAnyLogLineOrDiskAccess) {
  const NameCase& c = GetParam();
  // Stderr is captured separately for the write and the read, so each log line is matched on its
  // own.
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

// "..data" is plain even though it starts with dots. ".", "..", an empty name, any slash and an
// embedded NUL are refused. The three-character string keeps its NUL, which a C string would cut
// off.
INSTANTIATE_TEST_SUITE_P(
    Names, FileName,
    testing::Values(NameCase{"app_data.json", true}, NameCase{"user custom \xC3\xA9.json", true},
                    NameCase{"..data", true}, NameCase{"..", false}, NameCase{".", false},
                    NameCase{"", false}, NameCase{"a/b", false}, NameCase{"../app_data.json", false},
                    NameCase{"/etc/passwd", false}, NameCase{"trailing/", false},
                    NameCase{std::string("a\0b", 3), false}));

TEST(DataDir, UnresolvedGivesPathErrorWithoutLogLine) {
  // DataDir holds either a path or the reason none was found. That reason comes back after "path:"
  // with no log line, because no path exists to log.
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

// Each test's log lines are captured and dropped so they do not clutter the test output.
class DataFile : public testing::Test {
 protected:
  void SetUp() override { CaptureStderr(); }
  void TearDown() override { GetCapturedStderr(); }
  TempDir dir;
};

TEST_F(DataFile, ReadOfAMissingFileFailsAndCreatesNothing) {
  // The system's error text is passed after "read:", and a read never creates the directory.
  const auto read = read_data_file(dir.path() / "data", "app_data.json");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "read: No such file or directory");
  EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST_F(DataFile, ReadRefusesInvalidUtf8AndDirectories) {
  // A file holding invalid UTF-8 and a directory are both refused at the read stage.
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
  // Missing parent directories are created. The shorter second content fully replaces the first,
  // with no tail of the longer text left behind.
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

// A write refused because the name is a directory leaves the listing at exactly these two names,
// so no temporary file remains.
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
  // A path component that is a regular file makes directory creation fail, and the error reports
  // that stage.
  const auto written = write_data_file(dir.path() / "plain-file" / "data", "app_data.json", "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(written.error().starts_with("create dir: ")) << written.error();
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// Noon of a day in March 2026, local time, so that the backup's date is
// that day wherever the test runs.
std::time_t noon_of_march(int day) {
  // tm_mon counts from zero, so 2 is the third month. tm_isdst = -1 lets mktime decide whether
  // daylight time applies.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Keeps permission and special bits only, dropping the file-type bits.
  return info.st_mode & 07777;
}

// Special files must neither block the data-file lane nor be replaced.
TEST_F(DataFile, SpecialFilesAreRefusedWithoutBlocking) {
  // Opening a FIFO for reading can wait for a writer, and a link to /dev/zero never reaches an
  // end. Both must be refused as not regular. The link is refused even though links to regular
  // files are followed, because its target is a device.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.json").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero.json");
  {
    // Sparse: larger than the cap without using the disk.
    std::ofstream(dir.path() / "huge.json");
    // One byte over 64 MiB, the smallest size the read cap refuses.
    fs::resize_file(dir.path() / "huge.json", 64 * 1024 * 1024 + 1);
  }
  const std::vector<std::pair<std::string, std::string>> cases{
      {"fifo.json", "read: not a regular file"},
      {"zero.json", "read: not a regular file"},
      {"huge.json", "read: file is larger than 64 MiB"},
  };
  for (const auto& [name, error] : cases) {
    const auto read = read_data_file(dir.path(), name);
    ASSERT_FALSE(read.has_value()) << name;
    EXPECT_EQ(read.error(), error) << name;
  }
  for (const char* name : {"fifo.json", "zero.json"}) {
    const auto written = write_data_file(dir.path(), name, "{}");
    ASSERT_FALSE(written.has_value()) << name;
    EXPECT_EQ(written.error(), "write: not a regular file") << name;
  }
  EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo.json"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "zero.json"));
}

TEST_F(DataFile, ReplacementKeepsTheModeAndRefusesReadOnlyFiles) {
  const fs::path file = dir.path() / "app_data.json";
  write_bytes(file, "{\"a\":1}");
  fs::permissions(file, fs::perms(0640));
  // A replacement keeps the file's 0640 mode. A 0444 file refuses the write with the system's
  // text, and its content and mode stay as they were.
  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{\"a\":2}").has_value());
  EXPECT_EQ(mode_of(file), 0640u);

  fs::permissions(file, fs::perms(0444));
  const auto refused = write_data_file(dir.path(), "app_data.json", "{\"a\":3}");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "write: Permission denied");
  EXPECT_EQ(file_text(file), "{\"a\":2}");
  EXPECT_EQ(mode_of(file), 0444u);
}

// The relative link and the absolute link both stay links, and the content lands in their targets.
// The second target does not exist beforehand and is created by the write.
TEST_F(DataFile, ALinkKeepsPointingToTheFileWhoseContentIsReplaced) {
  fs::create_directory(dir.path() / "synced");
  write_bytes(dir.path() / "synced" / "progress.json", "{\"old\":1}");
  fs::create_symlink("synced/progress.json", dir.path() / "app_data.json");
  fs::create_symlink(dir.path() / "synced" / "later.json", dir.path() / "user_custom.json");

  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{\"new\":1}").has_value());
  ASSERT_TRUE(write_data_file(dir.path(), "user_custom.json", "[]").has_value());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "app_data.json"));
  EXPECT_EQ(file_text(dir.path() / "synced" / "progress.json"), "{\"new\":1}");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "user_custom.json"));
  EXPECT_EQ(file_text(dir.path() / "synced" / "later.json"), "[]");
  EXPECT_EQ(read_data_file(dir.path(), "app_data.json").value(), "{\"new\":1}");
}

// Content the page could not read is never destroyed by the write that
// follows: it is kept aside byte for byte first.
TEST_F(DataFile, UnreadableContentIsKeptAsideBeforeItIsReplaced) {
  // Two kinds of unreadable content are set aside: invalid UTF-8 and a file above the size cap.
  // Each keeps its old bytes under stem.unreadable-<seconds>.json, with the seconds value taken
  // from the time passed in.
  const std::time_t now = noon_of_march(3);
  const std::string latin1 = "{\"caf\xE9\":{\"lvl\":4,\"next\":1}}";
  write_bytes(dir.path() / "app_data.json", latin1);
  std::ofstream(dir.path() / "user_custom.json");
  fs::resize_file(dir.path() / "user_custom.json", 64 * 1024 * 1024 + 1);
  struct stat huge {};
  ::stat((dir.path() / "user_custom.json").c_str(), &huge);

  // The fourth argument is the clock value used to name the files set aside.
  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{}", now).has_value());
  ASSERT_TRUE(write_data_file(dir.path(), "user_custom.json", "[]", now).has_value());
  const std::string stamp = std::to_string(now);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"app_data.json", "app_data.unreadable-" + stamp + ".json",
                                      "user_custom.json",
                                      "user_custom.unreadable-" + stamp + ".json"}));
  EXPECT_EQ(file_text(dir.path() / ("app_data.unreadable-" + stamp + ".json")), latin1);
  struct stat kept {};
  ::stat((dir.path() / ("user_custom.unreadable-" + stamp + ".json")).c_str(), &kept);
  // The same inode shows the oversized file was renamed aside, not copied.
  EXPECT_EQ(kept.st_ino, huge.st_ino);
  EXPECT_EQ(file_text(dir.path() / "app_data.json"), "{}");

  // A second unreadable version in the same second gets a name of its own.
  write_bytes(dir.path() / "app_data.json", "\xFF");
  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{}", now).has_value());
  // The same name would already exist in the same second, so a "-1" suffix keeps both copies.
  EXPECT_EQ(file_text(dir.path() / ("app_data.unreadable-" + stamp + "-1.json")), "\xFF");
}

TEST_F(DataFile, TheFirstReplacementOfADayKeepsABackupAndSevenDaysStay) {
  const fs::path data = dir.path();
  // The first write finds no earlier file, so there is nothing to back up.
  ASSERT_TRUE(write_data_file(data, "app_data.json", "{\"v\":0}", noon_of_march(1)).has_value());
  EXPECT_EQ(names_in(data), (std::vector<std::string>{"app_data.json"})) << "nothing to back up yet";
  for (int day = 1; day <= 10; ++day) {
    for (int change = 1; change <= 2; ++change) {
      const std::string text = "{\"v\":" + std::to_string(day * 10 + change) + "}";
      // Day d writes 10d+1 and then 10d+2. Only the first write of a day saves the previous
      // content under that day's date.
      ASSERT_TRUE(write_data_file(data, "app_data.json", text, noon_of_march(day)).has_value());
    }
  }
  std::vector<std::string> expected{"app_data.json"};
  for (int day = 4; day <= 10; ++day) {
    expected.push_back("app_data.backup-2026-03-" + std::string(day < 10 ? "0" : "") +
                       std::to_string(day) + ".json");
  }
  std::ranges::sort(expected);
  // Ten days leave ten backups, of which only the newest seven, days 4 to 10, remain.
  EXPECT_EQ(names_in(data), expected);
  // Each backup holds what the file held before the day's first change.
  EXPECT_EQ(file_text(data / "app_data.backup-2026-03-04.json"), "{\"v\":32}");
  EXPECT_EQ(file_text(data / "app_data.backup-2026-03-10.json"), "{\"v\":92}");
  EXPECT_EQ(file_text(data / "app_data.json"), "{\"v\":102}");
  // backup_name builds the dated name from a file name and a time without touching the disk.
  EXPECT_EQ(backup_name("user_custom.json", noon_of_march(9)), "user_custom.backup-2026-03-09.json");
}

}  // namespace

namespace {

// A page that works from its own copy of a data file, and another writer
// (a second copy of the program, an editor) that changes the file between
// what the page saw and the page's next write.
struct ChangeCase {
  std::string name;
  std::optional<std::string> before;             // the file when the page looks; nullopt: none
  bool page_reads;                               // the page reads it (else it writes it first)
  std::optional<std::string> other_writer;       // then the file becomes this; nullopt: removed
  bool refused;                                  // the page's next write is refused
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeOnDisk : public testing::TestWithParam<ChangeCase> {
 protected:
  void SetUp() override { CaptureStderr(); }
  void TearDown() override { GetCapturedStderr(); }
  TempDir dir;
  // One SeenFiles per test remembers, per file, what the page last read or wrote, and every call
  // in the case shares it.
  SeenFiles seen;
};

}  // namespace

TEST_P(ChangeOnDisk, AWriteNeverUndoesAChangeThePageHasNotSeen) {
  const ChangeCase& c = GetParam();
  const fs::path file = dir.path() / "app_data.json";
  if (c.page_reads) {
    // With before unset, no file exists, and the read is expected to fail.
    if (c.before) write_bytes(file, *c.before);
    const auto read = read_data_file(dir.path(), "app_data.json", &seen);
    ASSERT_EQ(read.has_value(), c.before.has_value());
  } else {
    // Here the page writes first, with no timestamp, so the memory holds the page's own content.
    ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", *c.before, 0, &seen).has_value());
  }
  if (c.other_writer) {
    write_bytes(file, *c.other_writer);
  } else {
    fs::remove(file);
  }

  // The other writer has acted, so this write must either go ahead or be refused with
  // changed_on_disk and leave the other content in place.
  const auto written = write_data_file(dir.path(), "app_data.json", "{\"page\":1}", 0, &seen);
  if (!c.refused) {
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(file_text(file), "{\"page\":1}");
    return;
  }
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), changed_on_disk);
  EXPECT_EQ(file_text(file), *c.other_writer);
  // Once the page has read what the other writer left, its write goes ahead.
  ASSERT_EQ(read_data_file(dir.path(), "app_data.json", &seen).value(), *c.other_writer);
  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{\"page\":2}", 0, &seen).has_value());
  EXPECT_EQ(file_text(file), "{\"page\":2}");
}

// Same size and same inode still count as a change, so content is compared. Rewriting the exact
// bytes the page saw, or removing the file, lets the write go ahead. A file created after the page
// found none is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeOnDisk,
    testing::Values(
        ChangeCase{"changed after the page read it", "{\"a\":1}", true, "{\"a\":1,\"b\":2}", true},
        ChangeCase{"changed after the page wrote it", "{\"a\":1}", false, "{\"a\":1,\"b\":2}", true},
        // Same size, same inode, written within the same clock tick: only
        // the content tells.
        ChangeCase{"rewritten in place with the same size", "{\"a\":1}", true, "{\"a\":2}", true},
        ChangeCase{"created after the page found none", std::nullopt, true, "{\"b\":2}", true},
        ChangeCase{"rewritten with what the page saw", "{\"a\":1}", true, "{\"a\":1}", false},
        ChangeCase{"removed after the page read it", "{\"a\":1}", true, std::nullopt, false}),
    [](const testing::TestParamInfo<ChangeCase>& info) {
      std::string name;
      // gtest parameter names allow only letters, digits and underscores, so every other character
      // becomes '_'.
      for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(DataFile, WithoutAMemoryOrAfterAFailedReadAWriteReplacesWhatIsThere) {
  const fs::path file = dir.path() / "app_data.json";
  write_bytes(file, "{\"a\":1}");
  SeenFiles seen;
  // Nothing seen yet: the page's first write goes ahead.
  ASSERT_TRUE(write_data_file(dir.path(), "user_custom.json", "[]", 0, &seen).has_value());
  // With nothing remembered for a file, the page's first write replaces it.
  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{\"b\":1}", 0, &seen).has_value());
  // Content the page could not read: the host keeps it aside, as always.
  write_bytes(file, "{\"\xe1\":1}");
  // After a failed read, the next write goes ahead even though the file changed since the page's
  // own write. The unreadable content is set aside first.
  EXPECT_FALSE(read_data_file(dir.path(), "app_data.json", &seen).has_value());
  ASSERT_TRUE(write_data_file(dir.path(), "app_data.json", "{\"c\":1}", 0, &seen).has_value());
  EXPECT_EQ(file_text(file), "{\"c\":1}");
  // Another file's memory is its own.
  write_bytes(dir.path() / "user_custom.json", "[\"x\"]");
  // user_custom.json's memory comes from the page's earlier write of "[]", so the outside change
  // to it is refused.
  EXPECT_EQ(write_data_file(dir.path(), "user_custom.json", "[]", 0, &seen).error(), changed_on_disk);
}
