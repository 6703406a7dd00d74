// The shipped program: --help and --version, and GTK's own options.
#include "app/command_line.h"
#include "app/start.h"

int main(int argc, char** argv) {
  using namespace vocanta::app;
  const CommandLine line = read_command_line(argc, argv, BuildKind::shipped);
  if (const auto status = answer(line, BuildKind::shipped)) return *status;
  return start(line.options);
}
