#include "commands/handler.h"

#include "commands/args.h"
#include "commands/data_files.h"
#include "commands/http_post.h"
#include "commands/open_url.h"

#include <ctime>

namespace vocanta::commands {
namespace {

using json = nlohmann::json;

Reply to_reply(std::expected<std::string, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(std::move(*result));
}

Reply to_reply(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return json(nullptr);
}

Reply read_command(const Environment& env, const json& args) {
  const auto filename = text_arg(args, "read_data_file", "filename");
  if (!filename) return std::unexpected(filename.error());
  return to_reply(read_data_file(env.data_dir(), *filename, env.seen));
}

Reply write_command(const Environment& env, const json& args) {
  const auto filename = text_arg(args, "write_data_file", "filename");
  if (!filename) return std::unexpected(filename.error());
  const auto contents = text_arg(args, "write_data_file", "contents");
  if (!contents) return std::unexpected(contents.error());
  return to_reply(write_data_file(env.data_dir(), *filename, *contents, std::time(nullptr), env.seen));
}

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

}  // namespace

std::optional<Reply> handle(const Environment& env, std::string_view name, const json& args) {
  if (name == "read_data_file") return read_command(env, args);
  if (name == "write_data_file") return write_command(env, args);
  if (name == "resize_window") return resize_command(env, args);
  if (name == "open_url") return open_command(env, args);
  if (name == "http_post") return post_command(env, args);
  return std::nullopt;
}

}  // namespace vocanta::commands
