/*
 * Maps key presses to the window's own actions and hooks them into a GTK window's key-press
 * signal. A close key runs the caller's callback, F11 flips full screen, and any other key returns
 * FALSE so the event goes on to the web view.
 */
#include "shell/window_keys.h"

namespace vocanta::shell {

WindowKey window_key(guint keyval, GdkModifierType state) {
  // Only the default accelerator modifiers count, so Caps Lock or Num Lock does not stop Ctrl+Q
  // from matching, while Ctrl+Shift+Q does not match.
  const guint modifiers = state & gtk_accelerator_get_default_mod_mask();
  const guint key = gdk_keyval_to_lower(keyval);
  if (modifiers == GDK_CONTROL_MASK && (key == GDK_KEY_q || key == GDK_KEY_w)) {
    return WindowKey::close;
  }
  if (modifiers == 0 && key == GDK_KEY_F11) return WindowKey::fullscreen;
  return WindowKey::none;
}

namespace {

void toggle_fullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized it has no GdkWindow, so it counts as not full screen and F11
  // enters full screen.
  const bool fullscreen =
      surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (fullscreen) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  switch (window_key(event->keyval, static_cast<GdkModifierType>(event->state))) {
    case WindowKey::close:
      (*static_cast<const std::function<void()>*>(data))();
      return TRUE;
    case WindowKey::fullscreen:
      toggle_fullscreen(GTK_WINDOW(widget));
      return TRUE;
    case WindowKey::none:
      break;
  }
  return FALSE;
}

}  // namespace

void handle_window_keys(GtkWindow* window, std::function<void()> close) {
  // The callback is copied to the heap and deleted by the destroy notify once the signal handler
  // goes away.
  g_signal_connect_data(
      window, "key-press-event", G_CALLBACK(on_key_press),
      new std::function<void()>(std::move(close)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags{});
}

}  // namespace vocanta::shell
