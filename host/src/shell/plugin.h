// Plug-ins extend the bridge with commands of their own, callable from the
// page as "plugin:NAME|command", and may publish a member of the page API.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vocanta::shell {

// A command's answer: the JSON value that resolves the page's promise, or
// the text it rejects with.
using Reply = std::expected<nlohmann::json, std::string>;

// The host's handler: nullopt means "not one of mine", so the shell goes on
// to the plug-ins' commands.
using CommandHandler =
    std::function<std::optional<Reply>(std::string_view name, const nlohmann::json& args)>;

// Sends one message to a page-side channel that the page passed as a
// command argument (`new window.__VOCANTA__.core.Channel(onmessage)`, which
// arrives as {"__channel__": id}). Safe from the command's thread; messages
// reach the page in the order sent and before the command's reply. An
// argument that is not a channel is ignored.
using ChannelSend = std::function<void(const nlohmann::json& channel, const nlohmann::json& message)>;

using PluginCommand = std::function<Reply(const nlohmann::json& args, const ChannelSend& send)>;

struct Plugin {
  std::string name;
  // Runs in every page of the shell's windows after the page API exists,
  // typically adding window.__VOCANTA__[name].
  std::string page_script;
  // Keyed by the command's own name, without the "plugin:NAME|" prefix.
  std::map<std::string, PluginCommand, std::less<>> commands;
  // Reads the plug-in's section of the configuration when the shell starts;
  // an error stops the start.
  std::function<std::expected<void, std::string>(const nlohmann::json& settings)> start;
};

std::string plugin_command_name(std::string_view plugin, std::string_view command);

}  // namespace vocanta::shell
