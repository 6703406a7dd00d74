// vocanta-serve: the development server. Answers GET and HEAD on 127.0.0.1
// from the asset table compiled into this executable, through the same
// lookup() as the desktop program's content origin, so the page runs
// unchanged in a plain browser.
//
//   vocanta-serve --port N     (0 picks a free port)
//
// The first line on standard output is "listening on http://127.0.0.1:PORT/".
// SIGTERM and SIGINT end the process with status 0.
#include "tools/serve_options.h"
#include "tools/serve_server.h"

#include <cstdio>

int main(int argc, char** argv) {
  const auto port = vocanta::serve::parse_port(argc, argv);
  if (!port) {
    std::fprintf(stderr, "vocanta-serve: %s\nusage: vocanta-serve --port N\n", port.error().c_str());
    return 2;
  }
  if (const auto served = vocanta::serve::serve(*port); !served) {
    std::fprintf(stderr, "vocanta-serve: %s\n", served.error().c_str());
    return 1;
  }
  return 0;
}
