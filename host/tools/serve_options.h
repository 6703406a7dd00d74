/*
 * Declares parse_port, which returns the port or an error message.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace vocanta::serve {

std::expected<std::uint16_t, std::string> parse_port(int argc, char** argv);

}  // namespace vocanta::serve
