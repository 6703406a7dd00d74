/*
 * Checks that run_on_named_thread runs work on a new thread with the requested stack size and
 * name, and that it reports a creation failure as text without running the work. A death test
 * checks that start exits with code 101 and one exact error line when no display can be opened.
 */
#include "app/named_thread.h"
#include "app/start.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <string>

namespace {

using vocanta::app::run_on_named_thread;

TEST(NamedThread, RunsWorkWithItsStackSizeAndName) {
  std::size_t stack = 0;
  char name[16] = {};
  // The work reads its own thread attributes, so the assertions see the thread that actually ran
  // it. The stack check allows a larger size than the 8 MiB requested.
  auto ran = run_on_named_thread("generated-ctx", 8 * 1024 * 1024, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "generated-ctx");
}

TEST(NamedThread, ReportsTheSystemReasonWhenTheThreadCannotBeCreated) {
  bool ran_work = false;
  // A one-byte stack is expected to be refused, with the system text for EINVAL passed through
  // unchanged and the work never started.
  auto ran = run_on_named_thread("generated-ctx", 1, [&] { ran_work = true; });
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error(), "Invalid argument");
  EXPECT_FALSE(ran_work);
}

TEST(StartDeathTest, ExitsWith101WhenTheWindowCannotOpen) {
  // Clearing both display variables leaves no display to connect to. EXPECT_EXIT runs this block
  // in a child process, so the test process keeps its environment.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::exit(vocanta::app::start({}));
      },
      testing::ExitedWithCode(101),
      "^an error occurred while running the application: cannot open the display\n$");
}

}  // namespace
