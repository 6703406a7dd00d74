#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vocanta::serve {

// Listens on 127.0.0.1:port, prints the listening line and serves until
// SIGTERM or SIGINT.
std::expected<void, std::string> serve(std::uint16_t port);

}  // namespace vocanta::serve
