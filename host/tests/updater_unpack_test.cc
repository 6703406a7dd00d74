/*
 * Tests for unpacking and installing archives that tar_gz builds in memory. A well-formed archive
 * unpacks with its top folder dropped, file contents, hard and symbolic links kept, and the
 * set-user-id bit removed. Archives that could write outside the target, go over a limit, or are
 * not tar.gz at all are refused, both by unpack_archive alone and through install_update. After a
 * refused install, snapshots of the surrounding folder show that nothing changed. A last test
 * checks that modes arriving through an install are masked rather than refused.
 */
#include "updater/unpack.h"
#include "updater/update.h"

#include "updater_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace vocanta::updater;
using namespace vocanta::updater::testing_support;

// A view over the bytes of `text`, with no copy, so it is valid only while `text` lives. Calls
// such as bytes_of(tar_gz(...)) work because the temporary string lasts until the end of the whole
// unpack_archive call.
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
  // The top folder "Vocanta/" is removed from every path, so entries land directly in dir.
  auto unpacked = unpack_archive(bytes_of(archive), dir.path(), {1 << 20, 100});
  ASSERT_TRUE(unpacked) << unpacked.error();
  // lib/same reads "data" because it is a hard link to lib/data.txt. The symbolic link is recorded
  // by its target text and not followed.
  EXPECT_EQ(snapshot(dir.path()),
            (std::map<std::string, std::string>{{"vocanta", "program"},
                                                {"lib", ""},
                                                {"lib/data.txt", "data"},
                                                {"lib/same", "data"},
                                                {"data-link", "-> lib/data.txt"}}));
  // Executable, but never set-user-id from a download.
  const auto perms = fs::status(dir.path() / "vocanta").permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  // The archive asked for 04755; the execute bit survives but the set-user-id bit must not.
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
    // Unpacking goes into a subfolder, so an entry that climbs one level would land in dir itself,
    // where the snapshot and the "outside" check look for it.
    EXPECT_FALSE(unpack_archive(bytes_of(tar_gz(c.entries)), into, {1 << 20, 100})) << c.name;
    EXPECT_EQ(snapshot(dir.path()).count("escaped"), 0u) << c.name;
    EXPECT_FALSE(fs::exists(dir.path() / "outside")) << c.name;
  }
}

TEST(UpdaterUnpack, RefusesMoreThanTheLimitAndWhatIsNotAnArchive) {
  TempDir dir;
  const std::string big(4096, 'x');
  // Two 4096-byte files make 8192 bytes together, over the first limit of 6000, even though each
  // file alone fits.
  EXPECT_FALSE(unpack_archive(bytes_of(tar_gz({{.path = "V/a", .contents = big},
                                                {.path = "V/b", .contents = big}})),
                              dir.path(), {6000, 100}));
  EXPECT_FALSE(unpack_archive(bytes_of("this is not a tar.gz"), dir.path(), {1 << 20, 100}));
  // An archive with no entries at all is refused as well.
  EXPECT_FALSE(unpack_archive(bytes_of(tar_gz({})), dir.path(), {1 << 20, 100}));
}

// Hostile archives through the whole install, as a signed update would
// bring them: each is refused (modes are masked instead), the installation
// stays as it was byte for byte, and nothing appears anywhere around it.
TEST(UpdaterUnpack, AHostileArchiveChangesNothingAnywhere) {
  const Entry program{.path = "Vocanta/vocanta", .contents = "new program", .mode = 0755};
  const Entry sub{.path = "Vocanta/sub/", .directory = true};
  const Entry up{.path = "Vocanta/sub/up", .symlink = ".."};
  std::vector<Entry> many{program};
  // With the program this makes 21 entries, more than the 16 that the install call below allows.
  for (int i = 0; i < 20; ++i) {
    many.push_back({.path = "Vocanta/f" + std::to_string(i), .contents = "x"});
  }
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  } cases[] = {
      // Each link harmless by its text; together they lead to the parent.
      {"link chain",
       {program, sub, up, {.path = "Vocanta/esc", .symlink = "sub/up/.."},
        {.path = "Vocanta/home", .symlink = "esc/.."}}},
      {"link chain written through",
       {program, sub, up, {.path = "Vocanta/esc", .symlink = "sub/up/.."},
        {.path = "Vocanta/esc/escaped", .contents = "x"}}},
      {"hard link to an outward symbolic link",
       {program, sub, up, {.path = "Vocanta/h", .hardlink = "Vocanta/sub/up"}}},
      {"link to an absolute path", {program, {.path = "Vocanta/etc", .symlink = "/etc"}}},
      {"link to nothing", {program, {.path = "Vocanta/gone", .symlink = "missing/../.."}}},
      {"dot-dot entry", {program, {.path = "Vocanta/../escaped", .contents = "x"}}},
      {"duplicate path",
       {program, {.path = "Vocanta/a", .contents = "first"},
        {.path = "Vocanta/a", .contents = "second"}}},
      {"duplicate through a hard link",
       {program, {.path = "Vocanta/a", .contents = "first"},
        {.path = "Vocanta/b", .hardlink = "Vocanta/a"},
        {.path = "Vocanta/b", .contents = "second"}}},
      {"too many entries", many},
      {"no program", {{.path = "Vocanta/other", .contents = "x"}}},
  };
  // The installation sits one level down in "box", beside a file of the learner's, so a write one
  // or two levels above the installation changes the snapshot of dir.
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path installation = dir.path() / "box" / "Vocanta";
    fs::create_directories(installation);
    write_bytes(installation / "vocanta", "old program");
    write_bytes(dir.path() / "box" / "beside.txt", "the learner's file");
    const auto before = snapshot(dir.path());
    const std::string archive = tar_gz(c.entries);
    auto installed = install_update({archive.begin(), archive.end()}, installation,
                               {.unpacked_entries = 16}, system_swap_ops());
    EXPECT_FALSE(installed) << c.name;
    EXPECT_EQ(snapshot(dir.path()), before) << c.name;
    // Catches an absolute-path escape, which the snapshot of dir would not see.
    EXPECT_FALSE(fs::exists("/tmp/escaped")) << c.name;
  }
}

TEST(UpdaterUnpack, ModesLoseSetIdAndGroupOrWorldWrite) {
  TempDir dir;
  const fs::path installation = dir.path() / "Vocanta";
  fs::create_directories(installation);
  write_bytes(installation / "vocanta", "old program");
  const std::string archive = tar_gz({{.path = "Vocanta/vocanta", .contents = "new", .mode = 06777},
                                      {.path = "Vocanta/data", .contents = "d", .mode = 01666}});
  auto installed =
      install_update({archive.begin(), archive.end()}, installation, {}, system_swap_ops());
  ASSERT_TRUE(installed) << installed.error();
  // 06777 loses set-user-id, set-group-id and group/world write, leaving 0755. Below, 01666 loses
  // the sticky bit and write for others, leaving 0644.
  EXPECT_EQ(fs::status(installation / "vocanta").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(installation / "data").permissions(), fs::perms(0644));
  EXPECT_EQ(file_text(installation / "vocanta"), "new");
}

}  // namespace
