// Our web-view application shell over GTK 3 and WebKitGTK 4.1: a builder
// that takes plug-ins and the host's command handler, then turns the
// configuration into windows showing the content origin and runs the main
// loop.
#pragma once

#include "bundle/lookup.h"
#include "shell/shell_config.h"
#include "shell/file_dialog.h"
#include "shell/plugin.h"
#include "shell/sandbox_probe.h"
#include "shell/start_guard.h"
#include "shell/windows.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vocanta::shell {

// The configuration and the content it serves, prepared before the shell
// runs (the generated context).
struct Context {
  AppConfig config;
  std::span<const bundle::Asset> assets;
  // Where the web views keep local storage and their other website data.
  std::filesystem::path storage_dir;
};

// What a command may ask of the running application. Safe to use from the
// command thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<WindowRegistry> windows, FileDialogAnswerer answerer = {})
      : windows_(std::move(windows)), answerer_(std::move(answerer)) {}

  // Sets the inner size of a window in device pixels; returns once the
  // request is queued on the main loop.
  std::expected<void, SizeRefusal> set_inner_size(std::string_view label, std::uint32_t width,
                                                  std::uint32_t height) const {
    return windows_->request_inner_size(label, width, height);
  }

  // Asks the learner for a file over the window `parent` and waits for the
  // answer (file_dialog.h). Not from the main thread.
  FileDialogAnswer choose_file(const std::string& parent, FileDialogRequest request) const {
    if (answerer_) return answerer_(request);
    return ask_for_file(windows_, parent, std::move(request));
  }

 private:
  std::shared_ptr<WindowRegistry> windows_;
  FileDialogAnswerer answerer_;
};

using HostHandler = std::function<std::optional<Reply>(const AppHandle& app, std::string_view name,
                                                       const nlohmann::json& args)>;

class Builder {
 public:
  Builder& add_plugin(Plugin plugin);
  // The one handler of the host's own commands.
  Builder& set_command_handler(HostHandler handler);
  // Calls of these commands run one after another in the order the page
  // made them; every other call runs as a background task.
  Builder& keep_in_order(std::set<std::string, std::less<>> names);
  // The command that opens a web address in the system's browser, called
  // with the argument "url" for every outside address the page links to or
  // opens a window for. Without it such addresses are only refused.
  Builder& open_outside_with(std::string command);
  // Lets WebKitWebDriver drive the windows' web views (test builds).
  Builder& allow_automation();
  // Answers every file dialog with `answerer` instead of showing it (test
  // builds, where nothing could click in the dialog).
  Builder& answer_file_dialogs(FileDialogAnswerer answerer);
  // The check, started early, of whether the web views' sandbox can start;
  // where it cannot, run() starts the web views without it and says so once
  // on standard error. Without a check the sandbox is always on.
  Builder& check_sandbox(SandboxProbe probe);
  // What ends the process when WebKit reports a fatal error while the web
  // views start; the error window has been shown by then. Without it such
  // an error takes GLib's own course (a trap signal).
  Builder& on_fatal_start_error(StartGuard::End end);

  // Runs until the last window closes. Comes back with an error only when
  // the application cannot start; when its web view cannot start, a native
  // error window has said why before it comes back.
  std::expected<void, std::string> run(const Context& context);

 private:
  std::vector<Plugin> plugins_;
  HostHandler handler_;
  std::set<std::string, std::less<>> ordered_;
  std::string outside_command_;
  bool automation_ = false;
  FileDialogAnswerer file_dialog_answerer_;
  std::optional<SandboxProbe> sandbox_probe_;
  StartGuard::End fatal_start_error_;
};

}  // namespace vocanta::shell
