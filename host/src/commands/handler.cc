/*
 * Dispatches the page's command names to the host's native commands: handle compares the name
 * against seven fixed strings and runs the matching command, or returns nullopt so that the caller
 * can look elsewhere. Each command first decodes its arguments with text_arg or u32_arg and
 * returns the first decoding error unchanged. It then calls the operation and turns the result
 * through to_reply into a JSON value or the error text. The data-file commands pass env.seen on to
 * the data-file operations, and the progress-file commands get a path only from env.choose_file,
 * through ask.
 */
#include "commands/handler.h"

#include "commands/args.h"
#include "commands/data_files.h"
#include "commands/http_post.h"
#include "commands/open_url.h"
#include "commands/progress_files.h"

#include <ctime>

namespace vocanta::commands {
namespace {

using json = nlohmann::json;

// A string result becomes a JSON string, and a failure passes its text through unchanged as the
// page's rejection.
Reply to_reply(std::expected<std::string, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(std::move(*result));
}

// Commands with nothing to return answer JSON null on success.
Reply to_reply(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(nullptr);
}

Reply read_command(const Environment& env, const json& args) {
  const auto filename = text_arg(args, "read_data_file", "filename");
  if (!filename) return std::unexpected(filename.error());
  return to_reply(read_data_file(env.data_dir(), *filename, env.seen));
}

// Arguments are decoded in order, so a missing filename is reported before a missing contents;
// std::time(nullptr) hands the current wall-clock time to the write.
Reply write_command(const Environment& env, const json& args) {
  const auto filename = text_arg(args, "write_data_file", "filename");
  if (!filename) return std::unexpected(filename.error());
  const auto contents = text_arg(args, "write_data_file", "contents");
  if (!contents) return std::unexpected(contents.error());
  return to_reply(write_data_file(env.data_dir(), *filename, *contents, std::time(nullptr), env.seen));
}

// Width is decoded before height, so when both are wrong only the width error reaches the page.
Reply resize_command(const Environment& env, const json& args) {
  const auto width = u32_arg(args, "resize_window", "width");
  if (!width) return std::unexpected(width.error());
  const auto height = u32_arg(args, "resize_window", "height");
  if (!height) return std::unexpected(height.error());
  return to_reply(env.resize_main(*width, *height));
}

Reply open_command(const Environment&, const json& args) {
  const auto url = text_arg(args, "open_url", "url");
  if (!url) return std::unexpected(url.error());
  return to_reply(open_url(*url));
}

Reply post_command(const Environment&, const json& args) {
  const auto url = text_arg(args, "http_post", "url");
  if (!url) return std::unexpected(url.error());
  const auto body = text_arg(args, "http_post", "body");
  if (!body) return std::unexpected(body.error());
  return to_reply(http_post(*url, *body));
}

// A name for the dialog to propose; only its last part, so that the page
// cannot point the dialog at a folder.
std::string plain_name(const std::string& suggested) {
  // For example "../../notes/progress.json" gives "progress.json", and a name ending in a slash
  // gives an empty name.
  return std::filesystem::path(suggested).filename().string();
}

FileAnswer ask(const Environment& env, FileQuestion question) {
  // An empty std::function means the shell gave no dialog; calling it would throw
  // std::bad_function_call, so this is answered as a dialog error instead.
  if (!env.choose_file) return std::unexpected(std::string("dialog: no file dialog in this program"));
  return env.choose_file(question);
}

// Result: the chosen file's name (no folder), or null when the learner
// cancelled the dialog.
Reply save_progress_command(const Environment& env, const json& args) {
  const auto title = text_arg(args, "save_progress_file", "title");
  if (!title) return std::unexpected(title.error());
  const auto suggested = text_arg(args, "save_progress_file", "suggested_name");
  if (!suggested) return std::unexpected(suggested.error());
  const auto contents = text_arg(args, "save_progress_file", "contents");
  if (!contents) return std::unexpected(contents.error());
  // The dialog is answered before anything is written, and the answer has three outcomes: a dialog
  // error, a cancel (null to the page) or a chosen path.
  const auto chosen = ask(env, {FileQuestion::Kind::save, *title, plain_name(*suggested)});
  if (!chosen) return std::unexpected(chosen.error());
  if (!*chosen) return json(nullptr);
  if (auto written = write_progress_file(**chosen, *contents); !written) {
    return std::unexpected(written.error());
  }
  // Only the file name goes back, so the page never learns the folder the learner chose.
  return json((*chosen)->filename().string());
}

// Result: read_progress_file's record, or null when the learner cancelled.
Reply open_progress_command(const Environment& env, const json& args) {
  const auto title = text_arg(args, "open_progress_file", "title");
  if (!title) return std::unexpected(title.error());
  const auto chosen = ask(env, {FileQuestion::Kind::open, *title, {}});
  if (!chosen) return std::unexpected(chosen.error());
  if (!*chosen) return json(nullptr);
  // read_progress_file's result already has the Reply type, so its record or error passes through
  // as is.
  return read_progress_file(**chosen);
}

}  // namespace

// Names are compared exactly and case-sensitively; an unknown name yields nullopt, not an error.
std::optional<Reply> handle(const Environment& env, std::string_view name, const json& args) {
  if (name == "read_data_file") return read_command(env, args);
  if (name == "write_data_file") return write_command(env, args);
  if (name == "resize_window") return resize_command(env, args);
  if (name == "open_url") return open_command(env, args);
  if (name == "http_post") return post_command(env, args);
  if (name == "save_progress_file") return save_progress_command(env, args);
  if (name == "open_progress_file") return open_progress_command(env, args);
  return std::nullopt;
}

}  // namespace vocanta::commands
