// The engine's floor: the least a program on WebKitGTK does to show a list.
// One GtkWindow with one WebKitWebView (painting without the compositor, as
// the program ships), an inline page that appends 7 list items and, two
// animation frames later, posts the time to the start benchmark's collector
// in the same form as the program's marker. Nothing else: no content origin,
// no scripts injected, no data, no sandbox check.
//
//   vocanta-floor [PORT] [--page FILE] [--sandbox]
//
// PORT is the collector's loopback port (the build's default). --page shows
// FILE's HTML instead of the 7 list items (the start benchmark's --look
// gives it the program's deck list as painted, every script taken out; the
// same marker goes in); --sandbox runs the web process in WebKit's
// sandbox, as the program does. Both measure what the program's page and its
// sandbox cost the engine before any of the program's own work.
//
// On standard error it writes the same start marks as the benchmark build of
// the program ("mark NAME WALL_MS"), so that the start breakdown has a floor
// to stand on.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef VOCANTA_BENCH_PORT
#define VOCANTA_BENCH_PORT 47613
#endif

namespace {

void mark(const char* name) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::fprintf(stderr, "mark %s %.3f\n", name,
               std::chrono::duration<double, std::milli>(now).count());
}

// Posts the time two animation frames after it has run (the frame that
// holds the list has then been painted), with the page's own milestones.
std::string marker(const std::string& port) {
  return R"(<script>
const wall = (t) => performance.timeOrigin + t;
const cardsSeen = wall(performance.now());
requestAnimationFrame(() => requestAnimationFrame(() => {
  const painted = wall(performance.now());
  const [nav] = performance.getEntriesByType('navigation');
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  const body = JSON.stringify({
    painted,
    timeOrigin: performance.timeOrigin,
    responseEnd: nav ? wall(nav.responseEnd) : null,
    domContentLoaded: null,
    loadEvent: null,
    firstContentfulPaint: paint ? wall(paint.startTime) : null,
    cardsSeen,
    resources: [],
  });
  fetch('http://127.0.0.1:)" +
         port + R"(/mark', { method: 'POST', mode: 'no-cors', body }).catch(() => {});
}));
</script>)";
}

std::string list_page() {
  return R"(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>floor</title></head>
<body><ul id="list"></ul>
<script>
const list = document.getElementById('list');
for (let i = 1; i <= 7; i += 1) {
  const item = document.createElement('li');
  item.textContent = 'Deck ' + i;
  list.appendChild(item);
}
</script>
</body></html>)";
}

// The marker goes last in the body, after everything the page shows.
std::string with_marker(std::string html, const std::string& port) {
  const auto body_end = html.rfind("</body>");
  html.insert(body_end == std::string::npos ? html.size() : body_end, marker(port));
  return html;
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  gtk_init(&argc, &argv);
  mark("gtk-ready");
  std::string port = std::to_string(VOCANTA_BENCH_PORT);
  const char* page_file = nullptr;
  bool sandboxed = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
      page_file = argv[++i];
    } else if (std::strcmp(argv[i], "--sandbox") == 0) {
      sandboxed = true;
    } else {
      port = argv[i];
    }
  }
  std::string html;
  if (page_file != nullptr) {
    gchar* text = nullptr;
    GError* error = nullptr;
    if (!g_file_get_contents(page_file, &text, nullptr, &error)) {
      std::fprintf(stderr, "vocanta-floor: %s\n", error->message);
      g_error_free(error);
      return 1;
    }
    html = text;
    g_free(text);
  } else {
    html = list_page();
  }
  webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(),
                                         sandboxed ? TRUE : FALSE);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 900);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  mark("web-view-made");
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), with_marker(html, port).c_str(), nullptr);
  mark("load-requested");
  gtk_widget_show_all(window);
  mark("window-shown");
  gtk_main();
  return 0;
}
