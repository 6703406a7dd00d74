/*
 * default_data_dir picks the data home in order: an absolute XDG_DATA_HOME, then HOME's
 * .local/share, then the home folder from the user database. It appends the application's
 * directory name to the result. ScopedEnv sets a variable, or unsets it when given nullptr, for
 * the length of its scope.
 */
#include "commands/data_dir.h"

#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

using vocanta::commands::default_data_dir;
using vocanta::commands::testing_support::ScopedEnv;

TEST(DefaultDataDir, FollowsXdgDataHomeWhenAbsolute) {
  const ScopedEnv home("HOME", "/home/learner");
  {
    const ScopedEnv xdg("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(default_data_dir().value(), "/srv/data/com.vocanta.desktop");
  }
  // A relative value and an empty value are both ignored, just like an unset variable.
  for (const char* ignored : {"relative/data", ""}) {
    const ScopedEnv xdg("XDG_DATA_HOME", ignored);
    EXPECT_EQ(default_data_dir().value(), "/home/learner/.local/share/com.vocanta.desktop");
  }
  const ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(default_data_dir().value(), "/home/learner/.local/share/com.vocanta.desktop");
}

TEST(DefaultDataDir, WithoutHomeAsksTheUserDatabase) {
  const ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  const ScopedEnv home("HOME", nullptr);
  // With HOME unset, the expected path comes from the same user-database entry the code is
  // expected to consult.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(default_data_dir().value(),
            std::filesystem::path(entry->pw_dir) / ".local/share/com.vocanta.desktop");
}

}  // namespace
