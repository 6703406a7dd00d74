// The per-start secret that tells the app's own top document apart from any
// other frame. The message handler is reachable from every frame of the
// view, iframes included, and WebKit does not say which frame sent a
// message; only the internal entry, injected into the top frame of the app's
// origin alone, knows the token and puts it before every call.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vocanta::shell {

// 32 random bytes from the system, as 64 hexadecimal digits.
std::expected<std::string, std::string> new_call_token();

// The call that follows "<token>\n" in `message`, or nothing when the
// message does not begin with the token (compared in constant time).
std::expected<std::string_view, std::string> strip_call_token(std::string_view message,
                                                              std::string_view token);

}  // namespace vocanta::shell
