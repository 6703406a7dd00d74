// The bridge's decisions, free of GTK: how a page message names a command,
// who may call what, which side answers, and how the answer travels back.
#pragma once

#include "shell/shell_config.h"
#include "shell/plugin.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vocanta::shell {

struct Call {
  std::string name;
  nlohmann::json args = nlohmann::json::object();
};

// Text arguments that travel beside the JSON call as strings of their own,
// by name, so that a whole data file is neither escaped by the page nor
// parsed here.
using TextArgs = std::vector<std::pair<std::string, std::string>>;

// The page sends {"cmd": name, "args": {...}} as JSON text; a call without
// arguments may leave "args" out. `texts` join the arguments; a name given
// both ways refuses the call.
std::expected<Call, std::string> parse_call(std::string_view message, TextArgs texts = {});

// The page receives {"ok": value} or {"error": text} and turns it into a
// resolved or rejected promise. Text that is not valid UTF-8 is
// sent with U+FFFD in place of the bad bytes.
std::string encode_reply(const Reply& reply);

class Dispatcher {
 public:
  Dispatcher(CommandHandler handler, const std::vector<Plugin>& plugins,
             std::map<std::string, std::set<std::string>, std::less<>> permissions);

  // Runs the call to completion on the calling thread. Never throws: an
  // exception from a command becomes an error reply.
  // `send` reaches the calling page's channels.
  Reply dispatch(std::string_view window_label, const Call& call,
                 const ChannelSend& send = {}) const;

 private:
  Reply route(std::string_view window_label, const Call& call, const ChannelSend& send) const;
  bool allowed(std::string_view window_label, std::string_view name) const;

  CommandHandler handler_;
  std::map<std::string, PluginCommand, std::less<>> plugin_commands_;
  std::map<std::string, std::set<std::string>, std::less<>> permissions_;
};

}  // namespace vocanta::shell
