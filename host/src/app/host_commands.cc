/*
 * Adapts the host's commands to the shell's handler. host_commands returns a handler that, for
 * each command, builds a commands::Environment around the calling AppHandle and passes the name
 * and arguments to commands::handle. resize_main and choose_file turn the shell's window calls
 * into the forms that environment expects.
 */
#include "commands/data_dir.h"
#include "commands/handler.h"
#include "app/start.h"

#include <memory>

namespace vocanta::app {
namespace {

std::expected<void, std::string> resize_main(const shell::AppHandle& app, std::uint32_t width,
                                             std::uint32_t height) {
  auto queued = app.set_inner_size("main", width, height);
  if (queued) return {};
  // no_window has its own message; loop_stopped falls through to the event-loop message after the
  // switch.
  switch (queued.error()) {
    case shell::SizeRefusal::no_window:
      return std::unexpected(std::string("no main window"));
    case shell::SizeRefusal::loop_stopped:
      break;
  }
  return std::unexpected(std::string("resize: the event loop has stopped"));
}

commands::FileAnswer choose_file(const shell::AppHandle& app, const commands::FileQuestion& question) {
  // Any question kind other than save is asked as an open dialog.
  const auto kind = question.kind == commands::FileQuestion::Kind::save
                        ? shell::FileDialogRequest::Kind::save
                        : shell::FileDialogRequest::Kind::open;
  return app.choose_file("main", {kind, question.title, question.suggested_name});
}

}  // namespace

shell::HostHandler host_commands() {
  // One SeenFiles is shared by every call of the handler, so what it holds lasts from command to
  // command.
  auto seen = std::make_shared<commands::SeenFiles>();
  return [seen](const shell::AppHandle& app, std::string_view name,
                const nlohmann::json& args) -> std::optional<shell::Reply> {
    // The environment is rebuilt for every command, and its lambdas capture app by reference,
    // which is valid for the length of this call.
    const commands::Environment environment{
        .data_dir = commands::default_data_dir,
        .resize_main = [&app](std::uint32_t width, std::uint32_t height) {
          return resize_main(app, width, height);
        },
        .seen = seen.get(),
        .choose_file = [&app](const commands::FileQuestion& question) {
          return choose_file(app, question);
        },
    };
    return commands::handle(environment, name, args);
  };
}

}  // namespace vocanta::app
