/*
 * Keeps the mark sink in an atomic function pointer; start_mark forwards each mark to it and does
 * nothing while it is null.
 */
#include "shell/start_marks.h"

#include <atomic>

namespace vocanta::shell {
namespace {

std::atomic<MarkSink> sink{nullptr};

}  // namespace

void set_mark_sink(MarkSink new_sink) { sink.store(new_sink, std::memory_order_release); }

void start_mark(std::string_view name, std::string_view detail) {
  if (MarkSink current = sink.load(std::memory_order_acquire)) current(name, detail);
}

}  // namespace vocanta::shell
