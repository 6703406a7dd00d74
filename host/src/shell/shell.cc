/*
 * Builds and runs the application. Builder gathers plug-ins, the host handler, the in-order names,
 * the outside command, automation, a sandbox probe and a start-error callback. run() turns them
 * into a bridge, one web context and one window with a web view for each configured window, then
 * turns the GTK main loop. Running lives on run()'s stack and is what the signal handlers reach
 * through their user data. The start guard stays armed until every view has committed its first
 * page; a web process that ends before that closes its window, and run() reports why once the loop
 * has ended.
 */
#include "shell/shell.h"

#include "shell/bridge.h"
#include "shell/content_origin.h"
#include "shell/dispatcher.h"
#include "glib/handles.h"
#include "shell/navigation.h"
#include "shell/page_scripts.h"
#include "shell/start_error_window.h"
#include "shell/window_keys.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <utility>

namespace vocanta::shell {

using namespace glib;

Builder& Builder::add_plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::set_command_handler(HostHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

// Replaces any earlier set; run() passes it to Bridge::create.
Builder& Builder::keep_in_order(std::set<std::string, std::less<>> names) {
  ordered_ = std::move(names);
  return *this;
}

// The command name a web address is sent to, with {"url": uri}; while it stays empty, outside
// addresses are refused and go nowhere.
Builder& Builder::open_outside_with(std::string command) {
  outside_command_ = std::move(command);
  return *this;
}

Builder& Builder::allow_automation() {
  automation_ = true;
  return *this;
}

// The probe is consulted in run() only when the web context is made, so it can keep running while
// the plug-ins and the bridge start.
Builder& Builder::check_sandbox(SandboxProbe probe) {
  sandbox_probe_.emplace(std::move(probe));
  return *this;
}

// Without this, run() arms no start guard.
Builder& Builder::on_fatal_start_error(StartGuard::End end) {
  fatal_start_error_ = std::move(end);
  return *this;
}

namespace {

// Deleters that let unique_ptr release WebKit's reference-counted boxed types.
struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};
using ApplicationInfoPtr = std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref>;

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

// Everything the running application holds; it lives on the stack of run()
// for as long as the main loop turns.
struct Running {
  // Refers to context.config, which outlives the main loop.
  const AppConfig& config;
  // Shared, because the window-destroy entries, the AppHandle and the key handlers each hold the
  // registry.
  std::shared_ptr<WindowRegistry> windows = std::make_shared<WindowRegistry>();
  std::unique_ptr<Bridge> bridge;
  GObjectPtr<WebKitWebContext> web_context;
  // The first entry is the first configured window's view, the one handed to an automation driver.
  std::vector<WebKitWebView*> views;  // owned by their windows
  std::string outside_command;
  bool automation = false;
  // Why a web view could not start, once one could not.
  std::optional<std::string> start_failure;
  // Armed while web views start; disarmed once every one has committed its
  // page, so that its web process is known to run.
  std::optional<StartGuard> start_guard;
  // Counted down in on_load_changed; it reaches zero when the last view commits.
  std::size_t views_starting = 0;
};

// The bubblewrap check usually answers before the start needs it; one that
// hangs must not hold the start for long.
constexpr std::chrono::milliseconds sandbox_check_limit{5000};

std::expected<void, std::string> start_plugins(const std::vector<Plugin>& plugins,
                                               const nlohmann::json& settings) {
  // Plug-ins start in order, and the first error stops the loop, so the ones after it are never
  // started.
  for (const Plugin& plugin : plugins) {
    if (!plugin.start) continue;
    const auto section = settings.find(plugin.name);
    // A plug-in with no section of its own gets a null JSON value.
    auto started = plugin.start(section == settings.end() ? nlohmann::json() : *section);
    if (!started) return std::unexpected("plug-in " + plugin.name + ": " + started.error());
  }
  return {};
}

// Website data persists in the storage directory, so local storage
// survives restarts; the cache goes where caches go.
GObjectPtr<WebKitWebContext> make_web_context(const Context& context, bool sandboxed) {
  // The cache goes to the user's cache directory under the identifier, for example
  // ~/.cache/<identifier>/webview.
  GCharPtr cache(g_build_filename(g_get_user_cache_dir(), context.config.identifier.c_str(),
                                  "webview", nullptr));
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", context.storage_dir.c_str(), "base-cache-directory", cache.get(),
      nullptr));
  auto web_context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  webkit_web_context_set_sandbox_enabled(web_context.get(), sandboxed ? TRUE : FALSE);
  register_content_origin(web_context.get(), context.assets);
  return web_context;
}

void set_application_info(WebKitAutomationSession* session, const AppConfig& config) {
  // Parses up to three numbers: "1.4.2" gives 1, 4, 2; "2.0" gives 2, 0, 0; "1.4-beta" gives 1, 4,
  // 0, since "beta" does not parse and leaves the last part at 0.
  unsigned parts[3] = {0, 0, 0};
  std::string_view rest = config.version;
  for (unsigned& part : parts) {
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), part);
    // Stops at the end of the text or at a part that does not parse; the +1 skips exactly one
    // separator character, whatever it is.
    if (error != std::errc{} || end == rest.data() + rest.size()) break;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()) + 1);
  }
  const ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), config.product_name.c_str());
  webkit_application_info_set_version(info.get(), parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info.get());
}

// The driver asks for a browsing context to drive: it gets the main view.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  const auto* running = static_cast<const Running*>(data);
  // nullptr while no view exists yet.
  return running->views.empty() ? nullptr : running->views.front();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const auto* running = static_cast<const Running*>(data);
  set_application_info(session, running->config);
  // data is &running, which stays alive as long as the main loop turns.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

void load_icons(const std::string& folder) {
  if (folder.empty()) return;
  // Lists the resource folder; a folder that is not among the resources gives null and no icons.
  const GStrvPtr names(
      g_resources_enumerate_children(folder.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!names) return;
  std::vector<GObjectPtr<GdkPixbuf>> icons;
  for (gchar** name = names.get(); *name != nullptr; ++name) {
    const std::string path = folder + "/" + *name;
    // Entries that do not load as images are skipped.
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) {
      icons.push_back(adopt(icon));
    }
  }
  // GTK takes references of its own from the list.
  GListPtr list;
  // g_list_append may return a new head, hence release and reset. The list only borrows the
  // pixbufs, which the icons vector keeps alive past the call.
  for (const auto& icon : icons) list.reset(g_list_append(list.release(), icon.get()));
  gtk_window_set_default_icon_list(list.get());
}

GObjectPtr<WebKitSettings> make_settings(const WindowConfig& window, bool automation) {
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), window.scripts_enabled);
  // Developer extras stay off in every window, automation or not.
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // The page paints without the compositor: its animations are small and 2D,
  // and a composited first frame costs about a second and 100 MB where GL is
  // software-rendered (docs/performance.md, "Rendering policy"). A view driven by
  // WebKitWebDriver keeps WebKit's default, as the driver's screenshots never
  // arrive from a view that paints without it (WebKitGTK 2.50).
  if (!automation) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return settings;
}

GObjectPtr<WebKitUserContentManager> make_content_manager(const Running& running,
                                                          const std::vector<Plugin>& plugins) {
  auto manager = adopt(webkit_user_content_manager_new());
  // Every page script carries the bridge's call token.
  const std::string source =
      page_scripts(running.config.global_page_api, plugins, running.bridge->call_token());
  // The script goes only into the top frame of pages under the content origin, so no other page or
  // frame gets the token.
  const std::string pattern = std::string(origin_root) + "*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  const UserScriptPtr script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(manager.get(), script.get());
  return manager;
}

WebKitWebView* make_view(Running& running, const std::vector<Plugin>& plugins,
                         const WindowConfig& window) {
  auto manager = make_content_manager(running, plugins);
  auto settings = make_settings(window, running.automation);
  // Sounds start from page code without a user gesture.
  auto policies = adopt(webkit_website_policies_new_with_policies(
      "autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", running.web_context.get(), "user-content-manager",
      manager.get(), "settings", settings.get(), "website-policies", policies.get(),
      "is-controlled-by-automation", running.automation ? TRUE : FALSE, nullptr));
  running.bridge->attach(manager.get(), view, window.label);
  // The default drops outside addresses: navigation still refuses them, and nothing is opened.
  OpenOutside open_outside = [](const std::string&) {};
  if (!running.outside_command.empty()) {
    open_outside = [bridge = running.bridge.get(), label = window.label,
                    command = running.outside_command](const std::string& uri) {
      // Captures the bridge pointer, label and command by value; the bridge belongs to Running,
      // which outlives the main loop.
      bridge->run_unanswered(label, Call{command, {{"url", uri}}});
    };
  }
  guard_navigation(view, std::move(open_outside));
  return view;
}

// Whether the web views get their sandbox: yes, unless the check says that it
// cannot start here, in which case WebKit would end the program instead.
bool decide_sandbox(std::optional<SandboxProbe>& probe, const AppConfig& config) {
  // With no probe the sandbox stays on.
  if (!probe) return true;
  // Waits at most sandbox_check_limit, five seconds.
  const SandboxVerdict verdict = probe->verdict(sandbox_check_limit);
  if (verdict.usable) return true;
  std::fprintf(stderr,
               "%s: the web view's sandbox cannot start here (%s); the web view runs without "
               "it\n",
               config.product_name.c_str(), verdict.reason.c_str());
  return false;
}

// A web view's web process ending before its page was committed means the
// view never started: its window closes and run() reports why.
struct ViewStart {
  Running* running;
  GtkWidget* window;
  bool committed = false;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* start = static_cast<ViewStart*>(data);
  // Only the first commit of each view counts; later page loads change nothing.
  if (event != WEBKIT_LOAD_COMMITTED || start->committed) return;
  start->committed = true;
  Running& running = *start->running;
  // The guard is disarmed only when the last starting view commits, and only when one was armed.
  if (--running.views_starting == 0 && running.start_guard) running.start_guard->disarm();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* start = static_cast<ViewStart*>(data);
  // After a commit an ending web process is not a failed start, and only the first failure is
  // recorded.
  if (start->committed || start->running->start_failure) return;
  start->running->start_failure = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                      ? "its web process ran out of memory"
                                      : "its web process ended as it started";
  // Destroying the window runs on_window_destroyed, and once the last window is gone the loop ends
  // and run() reports the failure.
  gtk_widget_destroy(start->window);
}

struct WindowEntry {
  std::shared_ptr<WindowRegistry> windows;
  std::string label;
};

void on_window_destroyed(GtkWidget*, gpointer data) {
  const auto* entry = static_cast<const WindowEntry*>(data);
  entry->windows->remove(entry->label);
  // The last window to go ends the main loop.
  if (entry->windows->empty()) gtk_main_quit();
}

// The page or the automation driver closing the view closes its window.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// Closing every window ends the main loop the usual way, so the data-file
// calls already made are still carried out.
void close_all(const WindowRegistry& windows) {
  for (GtkWindow* window : windows.all()) gtk_widget_destroy(GTK_WIDGET(window));
}

void open_window(Running& running, const std::vector<Plugin>& plugins, const WindowConfig& config) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));

  WebKitWebView* view = make_view(running, plugins, config);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
  // Shared by both view handlers and deleted by the destroy notify of the web-process-terminated
  // connection.
  auto* start = new ViewStart{&running, window};
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), start);
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), start,
      [](gpointer data, GClosure*) { delete static_cast<ViewStart*>(data); }, GConnectFlags{});
  // Every window's keys close all windows, through the shared registry.
  handle_window_keys(GTK_WINDOW(window), [windows = running.windows] { close_all(*windows); });
  running.views.push_back(view);
  // Registered before the page loads, so a command from the page can find its window by label;
  // on_window_destroyed removes it again.
  running.windows->add(config.label, GTK_WINDOW(window));
  g_signal_connect_data(
      window, "destroy", G_CALLBACK(on_window_destroyed),
      new WindowEntry{running.windows, config.label},
      [](gpointer data, GClosure*) { delete static_cast<WindowEntry*>(data); }, GConnectFlags{});

  // For a page "index.html" this loads origin_root followed by "index.html".
  const std::string uri = std::string(origin_root) + config.page;
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

}  // namespace

std::expected<void, std::string> Builder::run(const Context& context) {
  const AppConfig& config = context.config;
  g_set_prgname(config.identifier.c_str());
  g_set_application_name(config.product_name.c_str());
  // GTK has to be up before anything that makes windows or the web context.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  if (config.windows.empty()) return std::unexpected("the configuration has no window");
  // Plug-ins start before the bridge and any window; a plug-in error ends run() with nothing
  // shown.
  if (auto started = start_plugins(plugins_, config.plugin_settings); !started) {
    return std::unexpected(started.error());
  }

  Running running{config};
  running.automation = automation_;
  running.outside_command = outside_command_;
  AppHandle app(running.windows);
  CommandHandler handler;
  if (handler_) {
    // The host is given the AppHandle with each call, so it can reach the windows.
    handler = [app, host = handler_](std::string_view name, const nlohmann::json& args) {
      return host(app, name, args);
    };
  }
  auto bridge = Bridge::create(
      std::make_shared<const Dispatcher>(std::move(handler), plugins_, config.permissions),
      ordered_);
  if (!bridge) return std::unexpected(bridge.error());
  running.bridge = std::move(*bridge);

  // The sandbox check may wait here, after the plug-ins and the bridge have started, which gives
  // the probe time to finish.
  running.web_context = make_web_context(context, decide_sandbox(sandbox_probe_, config));
  if (automation_) {
    webkit_web_context_set_automation_allowed(running.web_context.get(), TRUE);
    g_signal_connect(running.web_context.get(), "automation-started",
                     G_CALLBACK(on_automation_started), &running);
  }
  load_icons(config.icon_resources);
  if (fatal_start_error_) {
    // Armed before any view starts, so the guard covers every view's start.
    running.start_guard.emplace(config.product_name, fatal_start_error_);
    running.start_guard->arm();
  }
  // Set before the windows open, because on_load_changed counts it down.
  running.views_starting = config.windows.size();
  for (const WindowConfig& window : config.windows) open_window(running, plugins_, window);

  running.windows->set_loop_running(true);
  gtk_main();
  running.windows->set_loop_running(false);
  // start_failure is set only by a web process that ended before its view committed.
  if (running.start_failure) {
    const std::string reason = "the web view did not start: " + *running.start_failure;
    // The learner sees a capitalised message ending in a full stop, while the caller gets the
    // lower-case reason.
    show_start_error(config.product_name,
                     config.product_name + " could not start.", "The web view did not start: " +
                         *running.start_failure + ".");
    return std::unexpected(reason);
  }
  return {};
}

}  // namespace vocanta::shell
