/*
 * Turns a page message into a Call, routes it, and encodes the answer as the reply envelope. The
 * constructor flattens every plug-in's commands into one map keyed by the full
 * "plugin:NAME|command" name, so route needs a single lookup. route asks the host handler first,
 * with no permission check, and only then looks up a plug-in command and checks the calling
 * window's grants. dispatch wraps route so that an exception from any command becomes an error
 * reply.
 */
#include "shell/dispatcher.h"

#include <exception>
#include <utility>

namespace vocanta::shell {

using nlohmann::json;

// For plugin "store" and command "save" this gives "plugin:store|save", the form route looks up in
// plugin_commands_.
std::string plugin_command_name(std::string_view plugin, std::string_view command) {
  return "plugin:" + std::string(plugin) + "|" + std::string(command);
}

std::expected<Call, std::string> parse_call(std::string_view message, TextArgs texts) {
  // With the third argument false, parse returns a discarded value instead of throwing on
  // malformed text, and the next check catches it.
  json parsed = json::parse(message, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return std::unexpected("invalid call: not a JSON object");
  }
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    return std::unexpected("invalid call: no command name");
  }
  Call call{cmd->get<std::string>()};
  auto args = parsed.find("args");
  // A null "args" counts as absent and leaves the empty object from Call's default.
  if (args != parsed.end() && !args->is_null()) {
    if (!args->is_object()) {
      return std::unexpected("invalid call: arguments of " + call.name + " are not an object");
    }
    call.args = std::move(*args);
  }
  // The texts are merged after the JSON arguments, so a clash shows up through contains;
  // {"cmd":"save","args":{"data":1}} with a text named "data" is refused.
  for (auto& [name, text] : texts) {
    if (call.args.contains(name)) {
      return std::unexpected("invalid call: argument " + name + " of " + call.name + " given twice");
    }
    call.args[name] = std::move(text);
  }
  return call;
}

std::string encode_reply(const Reply& reply) {
  // A value gives {"ok": value} and an error gives {"error": text}.
  json envelope = reply ? json{{"ok", *reply}} : json{{"error", reply.error()}};
  // Compact output (indent -1); the replace handler puts U+FFFD for bad UTF-8 bytes instead of
  // throwing.
  return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

Dispatcher::Dispatcher(CommandHandler handler, const std::vector<Plugin>& plugins,
                       std::map<std::string, std::set<std::string>, std::less<>> permissions)
    : handler_(std::move(handler)), permissions_(std::move(permissions)) {
  for (const Plugin& plugin : plugins) {
    for (const auto& [command, run] : plugin.commands) {
      // emplace keeps the first command when two plug-ins produce the same full name.
      plugin_commands_.emplace(plugin_command_name(plugin.name, command), run);
    }
  }
}

Reply Dispatcher::dispatch(std::string_view window_label, const Call& call,
                           const ChannelSend& send) const {
  try {
    return route(window_label, call, send);
  } catch (const std::exception& failure) {
    return std::unexpected(call.name + ": internal error: " + failure.what());
  }
}

Reply Dispatcher::route(std::string_view window_label, const Call& call,
                        const ChannelSend& send) const {
  if (handler_) {
    // nullopt means the host does not take the name, so the call falls through to the plug-ins.
    if (std::optional<Reply> reply = handler_(call.name, call.args)) {
      return std::move(*reply);
    }
  }
  auto command = plugin_commands_.find(call.name);
  if (command == plugin_commands_.end()) {
    return std::unexpected("unknown command: " + call.name);
  }
  // An unknown name is reported before any permission check, and only plug-in commands are
  // checked.
  if (!allowed(window_label, call.name)) {
    return std::unexpected("not allowed: " + call.name + " from window \"" +
                           std::string(window_label) + "\"");
  }
  // An empty send is replaced by a no-op, so a command can call send without testing it first.
  return command->second(call.args, send ? send : ChannelSend([](const json&, const json&) {}));
}

bool Dispatcher::allowed(std::string_view window_label, std::string_view name) const {
  auto granted = permissions_.find(window_label);
  // A window label missing from permissions_ is granted nothing. The std::less<> map takes the
  // string_view, but the set needs a std::string.
  return granted != permissions_.end() && granted->second.contains(std::string(name));
}

}  // namespace vocanta::shell
