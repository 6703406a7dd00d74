// Start marks: the benchmark build of the program notes when each step of
// its start happens, so that a benchmark can tell where the time between the
// process start and the painted page goes. The shipped program sets no sink;
// a mark then costs one load of a null pointer.
#pragma once

#include <string_view>

namespace vocanta::shell {

// Called from the main thread and from the command threads alike.
using MarkSink = void (*)(std::string_view name, std::string_view detail);

// Set once, before the start; never reset.
void set_mark_sink(MarkSink sink);
void start_mark(std::string_view name, std::string_view detail = {});

}  // namespace vocanta::shell
