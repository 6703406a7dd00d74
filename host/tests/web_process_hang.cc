// Test fixture, preloaded into the program (LD_PRELOAD): WebKit's web
// process never gets going, as when it waits for a service that does not
// answer. It ends with the program, so that nothing holds the program's
// standard error open after it. The program itself and WebKit's other
// processes are left alone.
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

namespace {

__attribute__((constructor)) void hold_web_process() {
  if (std::string_view(program_invocation_short_name) != "WebKitWebProcess") return;
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);  // the program ended before the line above
  for (;;) pause();
}

}  // namespace
