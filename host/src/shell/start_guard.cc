#include "shell/start_guard.h"

#include "glib/handles.h"
#include "shell/start_error_window.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

namespace vocanta::shell {
namespace {

// GLib offers one writer for the whole process, so the guard's state is
// process-wide too.
struct GuardState {
  std::atomic<bool> armed{false};
  std::atomic<bool> handling{false};
  pthread_t main_thread{};
  std::string product_name;
  StartGuard::End end;
};

GuardState& state() {
  static GuardState instance;
  return instance;
}

std::string_view message_of(const GLogField* fields, gsize count) {
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "MESSAGE") != 0 || fields[i].value == nullptr) continue;
    const auto* text = static_cast<const char*>(fields[i].value);
    return fields[i].length < 0 ? std::string_view(text)
                                : std::string_view(text, static_cast<std::size_t>(fields[i].length));
  }
  return {};
}

// Shows the error window and ends the process; on the main thread.
[[noreturn]] void give_up(const std::string& reason) {
  GuardState& guard = state();
  // A second fatal error while the window is up goes straight to the end.
  if (!guard.handling.exchange(true)) {
    // The windows the web views were to fill stay empty; only the message shows.
    const glib::GListPtr windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item != nullptr; item = item->next) {
      gtk_widget_hide(GTK_WIDGET(item->data));
    }
    show_start_error(guard.product_name, guard.product_name + " could not start.",
                     "The web view did not start: " + reason);
  }
  guard.end("the web view did not start: " + reason);
  std::abort();  // `end` must not return
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count,
                           gpointer data) {
  GuardState& guard = state();
  const bool fatal = (level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)) != 0;
  if (!fatal || !guard.armed) return g_log_writer_default(level, fields, count, data);
  g_log_writer_default(level, fields, count, data);
  std::string reason(message_of(fields, count));
  if (pthread_equal(pthread_self(), guard.main_thread)) give_up(reason);
  // WebKit launches its processes on a thread of its own. GLib would end the
  // program with a trap signal once this returns, so the thread stays here
  // while the main thread shows the window and ends the process.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        give_up(*static_cast<std::string*>(data));
      },
      new std::string(std::move(reason)));
  for (;;) pause();
}

}  // namespace

StartGuard::StartGuard(std::string product_name, End end) {
  GuardState& guard = state();
  guard.product_name = std::move(product_name);
  guard.end = std::move(end);
  guard.main_thread = pthread_self();
  static std::once_flag installed;
  std::call_once(installed, [] { g_log_set_writer_func(write_log, nullptr, nullptr); });
}

StartGuard::~StartGuard() { disarm(); }

void StartGuard::arm() { state().armed = true; }

void StartGuard::disarm() { state().armed = false; }

}  // namespace vocanta::shell
