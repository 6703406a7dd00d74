// Test builds: besides the shipped options, "--automation" lets
// WebKitWebDriver drive the window, "--no-sandbox-check" leaves out the
// sandbox check (for the start benchmark) and "--start-limit" shortens the
// time a start may take to show its page.
#include "app/command_line.h"
#include "app/start.h"

int main(int argc, char** argv) {
  using namespace vocanta::app;
  const CommandLine line = read_command_line(argc, argv, BuildKind::test);
  if (const auto status = answer(line, BuildKind::test)) return *status;
  return start(line.options);
}
