// Runs one piece of work on a thread of its own with a chosen stack size and
// name, and waits for it. std::thread can set neither.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace vocanta::app {

// Error: the thread could not be created, with the system's reason.
std::expected<void, std::string> run_on_named_thread(const std::string& name,
                                                     std::size_t stack_size,
                                                     std::function<void()> work);

}  // namespace vocanta::app
