// The updater's HTTPS GET over libcurl: only https, no timeout, no proxy,
// the body capped.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vocanta::updater {

struct Response {
  long status = 0;
  std::vector<unsigned char> body;
};

struct GetRequest {
  std::string url;
  std::string accept;
  std::string user_agent;
  std::size_t max_body = 0;
  // Called once the headers are in, with the declared length if any.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Called for every piece of the body as it arrives.
  std::function<void(std::size_t length)> on_chunk;
};

// Fails with the client's error text when no response arrives or the body
// is longer than the cap; any status is a response.
std::expected<Response, std::string> get(const GetRequest& request);

}  // namespace vocanta::updater
