/*
 * Makes the per-start call token from the system's random source and checks it at the head of each
 * bridge message; a refused message gets the same error text whichever check failed.
 */
#include "shell/call_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vocanta::shell {

std::expected<std::string, std::string> new_call_token() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked or be interrupted by a signal, so the loop carries
  // on from where it stopped until all 32 bytes are filled.
  while (filled < sizeof bytes) {
    const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return std::unexpected("call token: " +
                             std::error_code(errno, std::system_category()).message());
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 0xF];
  }
  return token;
}

std::expected<std::string_view, std::string> strip_call_token(std::string_view message,
                                                              std::string_view token) {
  const std::string_view refused = "not allowed: page outside the app";
  // The message must be longer than the token and have a newline right after it; an empty token
  // refuses every message.
  if (token.empty() || message.size() <= token.size() || message[token.size()] != '\n') {
    return std::unexpected(std::string(refused));
  }
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    difference |= static_cast<std::uint8_t>(message[i] ^ token[i]);
  }
  if (difference != 0) return std::unexpected(std::string(refused));
  return message.substr(token.size() + 1);
}

}  // namespace vocanta::shell
