// Whether WebKit's web process can start inside its sandbox here.
//
// WebKitGTK starts each web process through bubblewrap, which needs new
// namespaces (user, mount, PID, network). Where the system refuses them (a
// container's seccomp profile, user namespaces switched off or restricted),
// the web process never starts and WebKit ends the whole program with a trap
// signal. The probe asks bubblewrap for the same namespaces in the background
// while the program starts, so the answer is there before the web view needs
// it and a normal start does not wait for it.
#pragma once

#include "shell/child_process.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vocanta::shell {

// The bubblewrap WebKitGTK runs (the path it was built with on Debian).
inline constexpr const char* bubblewrap_path = "/usr/bin/bwrap";

// The namespaces and mounts the web process's sandbox sets up, around a
// command that does nothing.
std::vector<std::string> sandbox_probe_command(const std::string& bubblewrap = bubblewrap_path);

struct SandboxVerdict {
  bool usable = true;
  std::string reason;  // why not, when it is not usable
};

class SandboxProbe {
 public:
  // Starts `command` (argv, an absolute path first); returns at once.
  static SandboxProbe start(const std::vector<std::string>& command = sandbox_probe_command());

  // Waits at most `limit` for the answer: usable when the command ran and
  // exited with status 0. A later call gives the same verdict.
  SandboxVerdict verdict(std::chrono::milliseconds limit);

 private:
  std::optional<ChildProcess> child_;
  std::optional<SandboxVerdict> verdict_;
};

// Whether WebKit starts its web processes through bubblewrap here at all:
// inside Flatpak and Snap it uses their own sandbox instead, which the probe
// must not judge.
bool web_process_uses_bubblewrap();

}  // namespace vocanta::shell
