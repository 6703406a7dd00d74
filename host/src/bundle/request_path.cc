#include "bundle/request_path.h"

#include "bundle/utf8.h"

#include <optional>

namespace vocanta::bundle {
namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const auto hi = hex_value(s[i + 1]);
      const auto lo = hex_value(s[i + 2]);
      if (hi && lo) {
        out += static_cast<char>(*hi * 16 + *lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

}  // namespace

std::string requested_name(std::string_view request_path) {
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string name = text::to_utf8_lossy(percent_decode(request_path));
  if (name.starts_with('/')) name.erase(0, 1);
  // Also for "//", which is empty only once both slashes are gone.
  if (name.empty()) return "index.html";
  return name;
}

}  // namespace vocanta::bundle
