// Test builds only: "--automation" lets WebKitWebDriver drive the window;
// "--no-sandbox-check" leaves out the sandbox check, for the start benchmark.
#include "app/start.h"

#include <string_view>

int main(int argc, char** argv) {
  vocanta::app::StartOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--automation") options.automation = true;
    if (arg == "--no-sandbox-check") options.check_sandbox = false;
  }
  return vocanta::app::start(options);
}
