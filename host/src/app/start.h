// The start routine: builds the application on the shell, prepares the
// generated context on a thread of its own, and hands the main thread to the
// shell's event loop.
#pragma once

#include "shell/shell.h"

namespace vocanta::app {

struct StartOptions {
  bool automation = false;  // let WebKitWebDriver drive the window (test builds)
  // Check whether the web view's sandbox can start before relying on it; test
  // builds may leave the check out to measure what it costs.
  bool check_sandbox = true;
  // Test builds: answers the file dialogs in place of the learner.
  shell::FileDialogAnswerer answer_file_dialogs;
};

// Exit status of the process: 0 after the last window closed, 101 when the
// start failed (with one line on standard error, and a native error window
// when the web view could not start).
int start(const StartOptions& options);

// The host's commands, adapted to the shell's handler.
shell::HostHandler host_commands();

}  // namespace vocanta::app
