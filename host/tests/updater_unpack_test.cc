#include "updater/unpack.h"

#include "updater_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace vocanta::updater;
using namespace vocanta::updater::testing_support;

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(UpdaterUnpack, DropsTheTopFolderAndKeepsModesAndLinks) {
  TempDir dir;
  const std::string archive = tar_gz({
      {.path = "Vocanta/", .directory = true},
      {.path = "Vocanta/vocanta", .contents = "program", .mode = 04755},
      {.path = "Vocanta/lib/", .directory = true},
      {.path = "Vocanta/lib/data.txt", .contents = "data"},
      {.path = "Vocanta/data-link", .symlink = "lib/data.txt"},
      {.path = "Vocanta/lib/same", .hardlink = "Vocanta/lib/data.txt"},
  });
  auto unpacked = unpack_archive(bytes_of(archive), dir.path(), 1 << 20);
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(snapshot(dir.path()),
            (std::map<std::string, std::string>{{"vocanta", "program"},
                                                {"lib", ""},
                                                {"lib/data.txt", "data"},
                                                {"lib/same", "data"},
                                                {"data-link", "-> lib/data.txt"}}));
  // Executable, but never set-user-id from a download.
  const auto perms = fs::status(dir.path() / "vocanta").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(perms & fs::perms::set_uid, fs::perms::none);
}

TEST(UpdaterUnpack, RefusesEntriesThatCouldReachOutsideTheFolder) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  } cases[] = {
      {"dot-dot", {{.path = "Vocanta/../escaped", .contents = "x"}}},
      {"dot-dot deeper", {{.path = "Vocanta/lib/../../escaped", .contents = "x"}}},
      {"absolute", {{.path = "/tmp/vocanta-escaped", .contents = "x"}}},
      {"symlink up", {{.path = "Vocanta/up", .symlink = "../outside"}}},
      {"symlink absolute", {{.path = "Vocanta/etc", .symlink = "/etc"}}},
      {"hard link out", {{.path = "Vocanta/pw", .hardlink = "../../etc/passwd"}}},
      {"write through a link",
       {{.path = "Vocanta/dir", .symlink = "."}, {.path = "Vocanta/dir/x", .contents = "x"}}},
      {"outside the top folder", {{.path = "escaped", .contents = "x"}}},
      {"two top folders",
       {{.path = "Vocanta/a", .contents = "x"}, {.path = "Other/escaped", .contents = "x"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path into = dir.path() / "into";
    fs::create_directory(into);
    EXPECT_FALSE(unpack_archive(bytes_of(tar_gz(c.entries)), into, 1 << 20)) << c.name;
    EXPECT_EQ(snapshot(dir.path()).count("escaped"), 0u) << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "outside")) << c.name;
  }
}

TEST(UpdaterUnpack, RefusesMoreThanTheLimitAndWhatIsNotAnArchive) {
  TempDir dir;
  const std::string big(4096, 'x');
  EXPECT_FALSE(unpack_archive(bytes_of(tar_gz({{.path = "V/a", .contents = big},
                                                {.path = "V/b", .contents = big}})),
                              dir.path(), 6000));
  EXPECT_FALSE(unpack_archive(bytes_of("this is not a tar.gz"), dir.path(), 1 << 20));
  EXPECT_FALSE(unpack_archive(bytes_of(tar_gz({})), dir.path(), 1 << 20));
}

}  // namespace
