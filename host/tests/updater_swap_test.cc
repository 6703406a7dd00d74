// The swap of the installation under kills: a child process installs and
// ends at once (_exit, as a kill would) before its Nth system call of the
// swap, for every N; then the start-time recovery runs, itself killed at
// every step once more. Whatever the moment, the installation's path holds a
// program that starts, and after recovery exactly the old or the new
// version, with nothing left beside it.
#include "updater/installation.h"
#include "updater/update.h"

#include "updater_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

using namespace vocanta::updater;
using namespace vocanta::updater::testing_support;

std::vector<unsigned char> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

const std::map<std::string, std::string> old_version = {
    {"vocanta", "#!/bin/sh\necho old\n"},
    {std::string(portable_marker), "0.1.0\n"},
    {"README.txt", "old guide"},
    {"lib", ""},
    {"lib/old.txt", "old"},
};
const std::map<std::string, std::string> new_version = {
    {"vocanta", "#!/bin/sh\necho new\n"},
    {std::string(portable_marker), "0.2.0\n"},
    {"README.txt", "new guide"},
    {"data", ""},
    {"data/a.txt", "a"},
    {"data/b.txt", "b"},
    {"new-only.txt", "new"},
};

std::string new_archive() {
  std::vector<Entry> entries{{.path = "Vocanta/", .directory = true}};
  for (const auto& [name, contents] : new_version) {
    if (contents.empty()) {
      entries.push_back({.path = "Vocanta/" + name + "/", .directory = true});
    } else {
      entries.push_back({.path = "Vocanta/" + name, .contents = contents,
                         .mode = name == "vocanta" ? 0755u : 0644u});
    }
  }
  return tar_gz(entries);
}

void make_old(const fs::path& installation) {
  fs::create_directories(installation / "lib");
  for (const auto& [name, contents] : old_version) {
    if (!contents.empty()) write_bytes(installation / name, contents);
  }
  fs::permissions(installation / "vocanta", fs::perms::owner_all, fs::perm_options::add);
}

// What the program in the installation prints when started, "" if it does
// not start.
std::string started(const fs::path& installation) {
  FILE* out = popen((quoted(installation / "vocanta") + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return "";
  char line[32] = {};
  const bool read = fgets(line, sizeof line, out) != nullptr;
  return pclose(out) == 0 && read ? line : "";
}

std::vector<std::string> beside(const fs::path& installation) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(installation.parent_path())) {
    names.push_back(item.path().filename().string());
  }
  return names;
}

// System calls that end the process before the `kill_at`th one (counted
// from 1; 0 never ends it), and count the calls made.
SwapOps killing(int kill_at, bool exchange, int* calls) {
  const SwapOps real = system_swap_ops();
  auto step = [=] {
    if (++*calls == kill_at) _exit(0);
  };
  return SwapOps{
      .rename = [=](const fs::path& a, const fs::path& b) { step(); return real.rename(a, b); },
      .exchange =
          [=](const fs::path& a, const fs::path& b) {
            step();
            return exchange ? real.exchange(a, b) : std::make_error_code(std::errc::invalid_argument);
          },
      .make_dir = [=](const fs::path& a) { step(); return real.make_dir(a); },
      .remove = [=](const fs::path& a) { step(); return real.remove(a); },
  };
}

// Runs `work` in a child process that the ops may end at any step.
void in_child(const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
}

TEST(UpdaterSwap, AKillAtAnyStepLeavesARunnableInstallationThatRecoveryCompletes) {
  const std::string archive = new_archive();
  for (bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchange" : "roll-forward");
    // How many system calls a whole install makes.
    int total = 0;
    {
      TempDir dir;
      const fs::path installation = dir.path() / "Vocanta";
      make_old(installation);
      ASSERT_TRUE(install_update(bytes_of(archive), installation, {}, killing(0, exchange, &total)));
      ASSERT_EQ(snapshot(installation), new_version);
    }
    int tried = 0;
    int runnable = 0;
    for (int kill_at = 1; kill_at <= total; ++kill_at) {
      // The recovery is killed at each of its own steps too (0: not at all).
      int recovery_steps = 0;
      for (int recovery_kill = 0; recovery_kill == 0 || recovery_kill <= recovery_steps;
           ++recovery_kill) {
        TempDir dir;
        const fs::path installation = dir.path() / "Vocanta";
        make_old(installation);
        in_child([&] {
          int calls = 0;
          install_update(bytes_of(archive), installation, {}, killing(kill_at, exchange, &calls));
        });
        ++tried;
        const std::string killed_runs = started(installation);
        in_child([&] {
          int calls = 0;
          recover_installation(installation, "vocanta", killing(recovery_kill, exchange, &calls));
          // Tells the parent how many steps the recovery took.
          write_bytes(dir.path() / "recovery-steps", std::to_string(calls));
        });
        if (recovery_kill == 0) {
          recovery_steps = std::stoi(file_text(dir.path() / "recovery-steps"));
        }
        fs::remove(dir.path() / "recovery-steps");
        recover_installation(installation, "vocanta", system_swap_ops());
        const auto now = snapshot(installation);
        const bool whole = now == old_version || now == new_version;
        EXPECT_TRUE(killed_runs == "old\n" || killed_runs == "new\n")
            << "kill at " << kill_at << ": " << killed_runs;
        EXPECT_TRUE(whole) << "kill at " << kill_at << ", recovery killed at " << recovery_kill;
        EXPECT_EQ(beside(installation), std::vector<std::string>{"Vocanta"})
            << "kill at " << kill_at << ", recovery killed at " << recovery_kill;
        if (recovery_kill == 0 && whole && !killed_runs.empty() &&
            started(installation) == (now == old_version ? "old\n" : "new\n")) {
          ++runnable;
        }
      }
    }
    // The figures for the record: kill points tried, installations that run.
    std::printf("[ kill points ] %s: %d steps, %d kills tried (with the recovery's), %d of %d "
                "kill points left a runnable installation\n",
                exchange ? "exchange" : "roll-forward", total, tried, runnable, total);
    EXPECT_EQ(runnable, total);
  }
}

TEST(UpdaterSwap, RecoveryLeavesAStagingFolderThatAnotherCopyHolds) {
  TempDir dir;
  const fs::path installation = dir.path() / "Vocanta";
  make_old(installation);
  auto staging = make_staging(installation);
  ASSERT_TRUE(staging) << staging.error();
  recover_installation(installation, "vocanta", system_swap_ops());
  EXPECT_TRUE(fs::exists(staging->folder()));
  EXPECT_EQ(snapshot(installation), old_version);
}

TEST(UpdaterSwap, AFolderTheLearnerCannotChangeIsLeftAsItWas) {
  for (bool parent_too : {false, true}) {
    TempDir dir;
    const fs::path installation = dir.path() / "Vocanta";
    make_old(installation);
    std::vector<fs::path> locked{installation};
    if (parent_too) locked.push_back(dir.path());
    std::expected<void, std::string> installed;
    {
      Unwritable unwritable(locked);
      if (!unwritable.ok()) GTEST_SKIP() << "this process cannot be kept from writing";
      installed = install_update(bytes_of(new_archive()), installation, {}, system_swap_ops());
    }
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(folder_error_prefix)) << installed.error();
    EXPECT_EQ(snapshot(installation), old_version);
    EXPECT_EQ(beside(installation), std::vector<std::string>{"Vocanta"});
  }
}

}  // namespace
