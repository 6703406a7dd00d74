#include "shell/page_scripts.h"

namespace vocanta::shell {
namespace {

// A reply-capable message handler hands back the reply envelope, which
// decides between resolving and rejecting, so that a rejection carries
// exactly the command's error text instead of a wrapping Error object.
// The call token lives only in this closure, and what the entry uses is
// taken before any page script runs, so nothing the page or a frame in it
// replaces later can read the token.
constexpr std::string_view internal_entry_head = R"js(
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.vocanta;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const token = ')js";

constexpr std::string_view internal_entry_tail = R"js(';
  async function invoke(cmd, args) {
    let reply;
    try {
      reply = await post(token + '\n' + stringify({ cmd, args }));
    } catch (e) {
      throw e instanceof Error ? e.message : String(e);
    }
    if ('error' in reply) throw reply.error;
    return reply.ok;
  }
  Object.defineProperty(window, '__VOCANTA_INTERNALS__', {
    value: Object.freeze({ invoke }),
  });
})();
)js";

constexpr std::string_view global_api = R"js(
Object.defineProperty(window, '__VOCANTA__', {
  value: { core: Object.freeze({ invoke: window.__VOCANTA_INTERNALS__.invoke }) },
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
