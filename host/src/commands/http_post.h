#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace vocanta::commands {

inline constexpr std::size_t max_response_body = 10 * 1024 * 1024;

// POSTs `body` as JSON and returns the response body as text, whatever the
// status. Only http and https are spoken: the HTTP client would otherwise
// also follow file:, ftp: and other schemes the page could name.
std::expected<std::string, std::string> http_post(std::string_view url, std::string_view body);

}  // namespace vocanta::commands
