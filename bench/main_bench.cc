// The benchmark build of the program: the shipped start, with its start marks
// written to standard error as "mark NAME WALL_MS [DETAIL]" for the start
// benchmark to read.
#include "app/start.h"
#include "shell/start_marks.h"

#include <chrono>
#include <cstdio>

namespace {

void write_mark(std::string_view name, std::string_view detail) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::fprintf(stderr, "mark %.*s %.3f %.*s\n", static_cast<int>(name.size()), name.data(),
               std::chrono::duration<double, std::milli>(now).count(),
               static_cast<int>(detail.size()), detail.data());
}

}  // namespace

int main() {
  vocanta::shell::set_mark_sink(write_mark);
  vocanta::shell::start_mark("main");
  return vocanta::app::start({});
}
