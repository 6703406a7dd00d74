/*
 * Tests ChildProcess by running small /bin/sh scripts. The outcome of wait must tell whether the
 * child exited or was signalled, give its status or signal number, and give what it wrote to
 * standard error. A child must be killed and reaped both when wait passes its deadline and when
 * the ChildProcess object is destroyed. gone() probes with signal 0, which fails with ESRCH only
 * once no process, not even a zombie, has that id.
 */
#include "shell/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using vocanta::shell::ChildProcess;

ChildProcess shell(const std::string& script) {
  auto child = ChildProcess::spawn({"/bin/sh", "-c", script});
  EXPECT_TRUE(child.has_value()) << child.error();
  return std::move(*child);
}

// Gone and reaped: not even a zombie is left.
bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

TEST(ChildProcess, GivesTheExitStatusAndWhatWasWrittenToStandardError) {
  // Only standard error is captured, so "ignored", written to standard output, must not appear.
  auto end = shell("echo 'bwrap: no namespaces' >&2; echo ignored; exit 3").wait(10s);
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->status, 3);
  EXPECT_EQ(end->standard_error, "bwrap: no namespaces\n");
}

TEST(ChildProcess, GivesTheSignalThatEndedTheChild) {
  auto end = shell("kill -TRAP $$").wait(10s);
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_FALSE(end->exited);
  EXPECT_EQ(end->status, SIGTRAP);
}

TEST(ChildProcess, AChildWritingMoreThanThePipeHoldsStillEnds) {
  auto end = shell("head -c 1000000 /dev/zero | tr '\\0' x >&2").wait(10s);
  ASSERT_TRUE(end.has_value()) << end.error();
  EXPECT_EQ(end->status, 0);
  // A million bytes are written but exactly 4096 are expected, and the child must still exit with
  // 0: the capture is capped while the rest of the output is still drained.
  EXPECT_EQ(end->standard_error, std::string(4096, 'x'));
}

TEST(ChildProcess, AMissingProgramIsAnErrorWithTheSystemsReason) {
  auto child = ChildProcess::spawn({"/nonexistent/bwrap", "--version"});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "cannot run /nonexistent/bwrap: No such file or directory");
}

TEST(ChildProcess, AChildPastTheDeadlineIsKilledAndReaped) {
  // SIGTERM is ignored, and that carries over through exec into sleep, so the deadline path must
  // use a signal that cannot be ignored.
  auto child = shell("trap '' TERM; exec sleep 60");
  const pid_t pid = child.pid();
  const auto started = std::chrono::steady_clock::now();
  auto end = child.wait(200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error(), "no answer within 200 ms");
  EXPECT_TRUE(gone(pid));
}

TEST(ChildProcess, TheOwnerGoingKillsAndReapsARunningChild) {
  pid_t pid = 0;
  {
    auto child = shell("exec sleep 60");
    pid = child.pid();
  }
  EXPECT_TRUE(gone(pid));
}

}  // namespace
