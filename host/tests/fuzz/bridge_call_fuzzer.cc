// libFuzzer target: what the bridge decodes from a page's message: the
// call token, the call's JSON, and each command's arguments by name and
// type; then the reply envelope of a text answer.
#include "commands/args.h"
#include "shell/call_token.h"
#include "shell/dispatcher.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A fixed token, so that seeds behind it reach the decoding below.
constexpr std::string_view token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

void decode(const vocanta::shell::Call& call) {
  using vocanta::commands::text_arg;
  using vocanta::commands::u32_arg;
  const auto& args = call.args;
  for (const char* key : {"filename", "contents", "url", "body"}) {
    if (auto text = text_arg(args, call.name, key)) {
      const vocanta::shell::Reply reply = nlohmann::json(*text);
      if (vocanta::shell::encode_reply(reply).empty()) std::abort();
    } else if (text.error().empty()) {
      std::abort();
    }
  }
  for (const char* key : {"width", "height"}) {
    if (auto n = u32_arg(args, call.name, key); !n && n.error().empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const auto call_text = vocanta::shell::strip_call_token(message, token);
  // Inputs without the token still exercise the JSON decoding.
  const auto call = vocanta::shell::parse_call(call_text ? *call_text : message);
  if (call) decode(*call);
  return 0;
}
