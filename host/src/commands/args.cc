/*
 * Reads one named argument from a JSON object and checks its type. Failures come back as messages
 * naming the key, the command and the reason.
 */
#include "commands/args.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <limits>

namespace vocanta::commands {
namespace {

constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();

std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

const nlohmann::json* find(const nlohmann::json& args, std::string_view key) {
  // Arguments that are not an object read as every key missing.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

std::optional<std::uint32_t> as_u32(const nlohmann::json& value) {
  // Non-negative integers may be stored as unsigned, so that case is checked first. A signed value
  // still needs the n >= 0 test below.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= u32_max) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= u32_max) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_float()) {
    const auto n = value.get<double>();
    // The trunc comparison rejects 1.5 and accepts 1024.0. NaN fails n >= 0.
    if (n >= 0 && n <= u32_max && std::trunc(n) == n) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> text_arg(const nlohmann::json& args,
                                                 std::string_view command, std::string_view key) {
  const nlohmann::json* value = find(args, key);
  if (value == nullptr) return std::unexpected(arg_error(command, key, "missing required key"));
  if (!value->is_string()) {
    return std::unexpected(
        arg_error(command, key, "expected a string, got " + std::string(value->type_name())));
  }
  return value->get<std::string>();
}

std::expected<std::uint32_t, std::string> u32_arg(const nlohmann::json& args,
                                                  std::string_view command, std::string_view key) {
  const nlohmann::json* value = find(args, key);
  if (value == nullptr) return std::unexpected(arg_error(command, key, "missing required key"));
  if (const auto n = as_u32(*value)) return *n;
  // A number is printed by value, so -1 reads "got -1". Other types give their type name, such as
  // "got string".
  const std::string got = value->is_number() ? value->dump() : value->type_name();
  return std::unexpected(
      arg_error(command, key, "expected an unsigned 32-bit integer, got " + got));
}

}  // namespace vocanta::commands
