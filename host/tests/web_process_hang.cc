// Test fixture, preloaded into the program (LD_PRELOAD): WebKit's web
// process never gets going, as when it waits for a service that does not
// answer. The program itself and WebKit's other processes are left alone.
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace {

__attribute__((constructor)) void hold_web_process() {
  if (std::string_view(program_invocation_short_name) != "WebKitWebProcess") return;
  for (;;) pause();
}

}  // namespace
