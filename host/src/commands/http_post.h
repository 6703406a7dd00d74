#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace vocanta::commands {

inline constexpr std::size_t max_response_body = 10 * 1024 * 1024;

// How long a request may wait, and how many may wait at once. A server that
// never answers would otherwise hold a call, and the thread it runs on, for
// the rest of the program's life.
struct PostLimits {
  std::chrono::milliseconds connect_timeout{15000};
  // A transfer that receives nothing for this long (a server that accepted
  // the connection and went silent) is given up.
  std::chrono::seconds stall_timeout{60};
  // Calls beyond this many in flight fail at once with "request: ...".
  int max_in_flight = 4;
};

// POSTs `body` as JSON and returns the response body as text, whatever the
// status. Only http and https are spoken: the HTTP client would otherwise
// also follow file:, ftp: and other schemes the page could name.
std::expected<std::string, std::string> http_post(std::string_view url, std::string_view body,
                                                  const PostLimits& limits = {});

}  // namespace vocanta::commands
