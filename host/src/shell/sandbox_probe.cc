/*
 * Runs bubblewrap with the web process's namespaces around `true` and turns the way it ended into
 * a SandboxVerdict. start spawns the child and returns at once, or records a verdict straight away
 * when the spawn fails. verdict waits once, judges the end, caches the result and drops the child,
 * so later calls only read the cache.
 */
#include "shell/sandbox_probe.h"

#include <glib.h>

#include <string_view>

namespace vocanta::shell {

std::vector<std::string> sandbox_probe_command(const std::string& bubblewrap) {
  // --unshare-all asks for every namespace, the root is bound read-only, and `true` exits at once
  // with status 0.
  return {bubblewrap,   "--die-with-parent", "--unshare-all", "--ro-bind", "/", "/",
          "--proc",     "/proc",             "--dev",         "/dev",      "true"};
}

namespace {

// The first line of what the helper said, without surrounding blanks.
std::string first_line(std::string_view text) {
  // For "\n  bwrap: No permissions\r\nmore", the leading blanks and everything after the first
  // line go, as does the trailing "\r", which gives "bwrap: No permissions".
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return std::string(text);
}

SandboxVerdict judge(std::expected<ChildEnd, std::string> end) {
  // When the child cannot be waited for, the error of the wait becomes the reason.
  if (!end) return {false, end.error()};
  if (end->exited && end->status == 0) return {true, {}};
  // The helper's own first line of stderr is preferred over the bare status as the reason.
  if (std::string said = first_line(end->standard_error); !said.empty()) return {false, said};
  if (end->exited) return {false, "bwrap exited with status " + std::to_string(end->status)};
  // When exited is false, status holds the signal number.
  return {false, "bwrap was ended by signal " + std::to_string(end->status)};
}

}  // namespace

SandboxProbe SandboxProbe::start(const std::vector<std::string>& command) {
  SandboxProbe probe;
  auto child = ChildProcess::spawn(command);
  if (child) {
    probe.child_.emplace(std::move(*child));
  } else {
    // A spawn failure sets verdict_ now, so verdict() never reaches the empty child_.
    probe.verdict_ = SandboxVerdict{false, child.error()};
  }
  return probe;
}

SandboxVerdict SandboxProbe::verdict(std::chrono::milliseconds limit) {
  // From start, exactly one of child_ and verdict_ is engaged, so child_ is set whenever this
  // branch runs.
  if (!verdict_) {
    verdict_ = judge(child_->wait(limit));
    child_.reset();
  }
  return *verdict_;
}

bool web_process_uses_bubblewrap() {
  if (g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS)) return false;
  // All three variables must be present for the process to count as running inside Snap.
  const bool in_snap = g_getenv("SNAP") && g_getenv("SNAP_NAME") && g_getenv("SNAP_REVISION");
  return !in_snap;
}

}  // namespace vocanta::shell
