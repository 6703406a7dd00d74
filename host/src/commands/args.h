// Decoding of a command's JSON arguments by exact name and declared type.
// A failure is the bridge's argument error; the command does not run.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vocanta::commands {

std::expected<std::string, std::string> text_arg(const nlohmann::json& args,
                                                 std::string_view command, std::string_view key);

// Whole numbers from 0 to 4294967295; a number written with a fraction part
// of zero (1024.0) counts as whole.
std::expected<std::uint32_t, std::string> u32_arg(const nlohmann::json& args,
                                                  std::string_view command, std::string_view key);

}  // namespace vocanta::commands
