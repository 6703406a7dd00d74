/*
 * Runs SandboxProbe first against shell scripts that stand in for the sandbox helper, then against
 * real bubblewrap with namespaces taken away. SandboxProbe::start launches the command, and
 * verdict(limit) waits at most that long. It turns a clean exit, an exit status, a signal, a
 * failed start or a timeout into a usable flag and a reason. Once a verdict exists, later calls
 * return it again.
 */
#include "shell/sandbox_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vocanta::shell::SandboxProbe;
using vocanta::shell::sandbox_probe_command;

// One scripted helper run: the command to start, and the usable flag and reason it must produce.
struct Case {
  const char* name;
  std::vector<std::string> command;
  bool usable;
  std::string reason;
};

std::vector<std::string> sh(const std::string& script) { return {"/bin/sh", "-c", script}; }

TEST(SandboxProbe, JudgesTheHelpersAnswer) {
  // From these cases: a nonzero exit gives the first line written to stderr when there is one (the
  // later "more" is dropped), and otherwise the exit status. A signal gives its number (KILL is
  // 9). A command that cannot start gives its path and the system's error text.
  const Case cases[] = {
      {"success", sh("exit 0"), true, ""},
      {"refusal with bubblewrap's line",
       sh("echo 'bwrap: No permissions to create a new namespace.' >&2; echo more >&2; exit 1"),
       false, "bwrap: No permissions to create a new namespace."},
      {"failure without a word", sh("exit 4"), false, "bwrap exited with status 4"},
      {"ended by a signal", sh("kill -KILL $$"), false, "bwrap was ended by signal 9"},
      {"bubblewrap missing", {"/nonexistent/bwrap", "true"}, false,
       "cannot run /nonexistent/bwrap: No such file or directory"},
  };
  for (const Case& c : cases) {
    auto verdict = SandboxProbe::start(c.command).verdict(10s);
    EXPECT_EQ(verdict.usable, c.usable) << c.name;
    EXPECT_EQ(verdict.reason, c.reason) << c.name;
  }
}

TEST(SandboxProbe, AHelperThatHangsCountsAsRefusedOnceTheLimitHasPassed) {
  auto probe = SandboxProbe::start(sh("exec sleep 60"));
  auto verdict = probe.verdict(200ms);
  EXPECT_FALSE(verdict.usable);
  EXPECT_EQ(verdict.reason, "no answer within 200 ms");
  // Asked again, the probe keeps its verdict without running anything.
  EXPECT_EQ(probe.verdict(10s).reason, verdict.reason);
}

// The real bubblewrap with the probe's own arguments, where the system
// refuses new namespaces: its own complaint is the reason.
TEST(SandboxProbe, BubblewrapWithoutNamespacesIsRefused) {
  std::vector<std::string> command = sandbox_probe_command();
  // RUN_WITHOUT_NAMESPACES comes from the build and is put in front of the probe's own command
  // line.
  command.insert(command.begin(), RUN_WITHOUT_NAMESPACES);
  auto verdict = SandboxProbe::start(command).verdict(10s);
  EXPECT_FALSE(verdict.usable);
  // Only the "bwrap: " prefix is pinned, so whatever complaint bubblewrap writes is accepted as
  // the reason.
  EXPECT_TRUE(verdict.reason.starts_with("bwrap: ")) << verdict.reason;
}

}  // namespace
