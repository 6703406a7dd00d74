#include "shell/page_scripts.h"

namespace vocanta::shell {
namespace {

// A reply-capable message handler hands back the reply envelope, which
// decides between resolving and rejecting, so that a rejection carries
// exactly the command's error text instead of a wrapping Error object.
// The call token lives only in this closure, and what the entry uses is
// taken before any page script runs, so nothing the page or a frame in it
// replaces later can read the token. A Channel passed as an argument
// travels as its number; the native side delivers messages to it until
// the call's reply arrives.
constexpr std::string_view internal_entry_head = R"js(
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.vocanta;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const entries = Object.entries;
  const token = ')js";

constexpr std::string_view internal_entry_tail = R"js(';
  const channels = new Map();
  let lastChannel = 0;
  class Channel {
    #id = ++lastChannel;
    constructor(onmessage) {
      this.onmessage = onmessage;
      channels.set(this.#id, this);
    }
    toJSON() {
      return { __channel__: this.#id };
    }
  }
  function deliver(id, message) {
    const channel = channels.get(id);
    if (channel && typeof channel.onmessage === 'function') channel.onmessage(message);
  }
  // Text arguments (a whole data file) travel beside the call's JSON as
  // strings of their own: no escaping here, no parsing on the native side.
  function message(cmd, args) {
    if (!args || typeof args !== 'object') return token + '\n' + stringify({ cmd, args });
    const rest = {};
    const texts = {};
    for (const [name, value] of entries(args)) {
      if (typeof value === 'string') texts[name] = value;
      else rest[name] = value;
    }
    return [token + '\n' + stringify({ cmd, args: rest }), texts];
  }
  async function invoke(cmd, args) {
    const used = args ? Object.values(args).filter((value) => value instanceof Channel) : [];
    let reply;
    try {
      reply = await post(message(cmd, args));
    } catch (e) {
      throw e instanceof Error ? e.message : String(e);
    } finally {
      for (const channel of used) channels.delete(channel.toJSON().__channel__);
    }
    if ('error' in reply) throw reply.error;
    return reply.ok;
  }
  Object.defineProperty(window, '__VOCANTA_INTERNALS__', {
    value: Object.freeze({ invoke, Channel, deliver }),
  });
})();
)js";

constexpr std::string_view global_api = R"js(
Object.defineProperty(window, '__VOCANTA__', {
  value: {
    core: Object.freeze({
      invoke: window.__VOCANTA_INTERNALS__.invoke,
      Channel: window.__VOCANTA_INTERNALS__.Channel,
    }),
  },
  enumerable: true,
});
)js";

}  // namespace

std::string page_scripts(bool global_page_api, const std::vector<Plugin>& plugins,
                         std::string_view call_token) {
  std::string source(internal_entry_head);
  source += call_token;
  source += internal_entry_tail;
  if (!global_page_api) {
    return source;
  }
  source += global_api;
  for (const Plugin& plugin : plugins) {
    source += plugin.page_script;
    source += '\n';
  }
  return source;
}

}  // namespace vocanta::shell
