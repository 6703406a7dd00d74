// The small native window that says why the program could not start, for a
// learner who started it from the desktop menu and would otherwise see
// nothing at all.
#pragma once

#include <string>

namespace vocanta::shell {

// Shows a modal error message titled `title` whose text is `message` and
// `reason`, and returns once it is closed. GTK must be initialised.
void show_start_error(const std::string& title, const std::string& message,
                      const std::string& reason);

}  // namespace vocanta::shell
