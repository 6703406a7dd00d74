/*
 * Accepts exactly --port N and parses N as a 16-bit port number.
 */
#include "tools/serve_options.h"

#include <charconv>
#include <cstdint>
#include <string_view>

namespace vocanta::serve {

std::expected<std::uint16_t, std::string> parse_port(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--port") {
    return std::unexpected(std::string("expected --port N"));
  }
  const std::string_view text = argv[2];
  std::uint16_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars rejects signs, spaces and values above 65535 such as 70000, and the end check
  // rejects trailing text such as 80x.
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::unexpected("not a port number: " + std::string(text));
  }
  return port;
}

}  // namespace vocanta::serve
