// Test builds only: "--automation" lets WebKitWebDriver drive the window.
#include "app/start.h"

#include <string_view>

int main(int argc, char** argv) {
  vocanta::app::StartOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  return vocanta::app::start(options);
}
