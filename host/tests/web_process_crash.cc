// Test fixture, preloaded into the program (LD_PRELOAD): WebKit's web
// process dies as it starts, as it does when the graphics stack or a library
// it needs is broken. The program itself and WebKit's other processes are
// left alone.
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

__attribute__((constructor)) void end_web_process() {
  if (std::string_view(program_invocation_short_name) == "WebKitWebProcess") std::abort();
}

}  // namespace
