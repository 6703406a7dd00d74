// The keys every desktop window answers to, which the host's window offers
// without a menu: Ctrl+Q and Ctrl+W close the program, F11 switches full
// screen. Every other key goes on to the page.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace vocanta::shell {

enum class WindowKey { none, close, fullscreen };

WindowKey window_key(guint keyval, GdkModifierType state);

// Answers those keys in `window` before its web view sees them; `close`
// ends the program.
void handle_window_keys(GtkWindow* window, std::function<void()> close);

}  // namespace vocanta::shell
