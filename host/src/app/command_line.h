// The program's command line: it answers --help and --version without
// opening a display, refuses what it does not know with its usage (exit
// status 2, as command-line programs do), and passes GTK's own options
// (--display and the like) on to GTK.
#pragma once

#include "app/start.h"

#include <optional>
#include <string>

namespace vocanta::app {

// Which options a build takes: test builds add those of the test harness.
enum class BuildKind { shipped, test };

struct CommandLine {
  enum class Action { start, help, version, refuse };
  Action action = Action::start;
  StartOptions options;
  std::string complaint;  // why the command line was refused
  // Test builds: the file whose content answers the file dialogs.
  std::string file_dialog_answers;
};

// Reads `argv`; GTK takes its own options out of it and keeps them for the
// start. Opens no display.
CommandLine read_command_line(int& argc, char**& argv, BuildKind kind);

std::string usage(BuildKind kind);

// "vocanta" and the version of the build.
std::string version_line();

// Prints what help, version and refusal print, and gives the exit status;
// nothing when the program is to start.
std::optional<int> answer(const CommandLine& line, BuildKind kind);

}  // namespace vocanta::app
