// The application's own origin: every request the web view makes to
// vocanta://localhost/ is answered in process from the compiled-in bundle.
#pragma once

#include "bundle/lookup.h"

#include <webkit2/webkit2.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vocanta::shell {

inline constexpr std::string_view origin_scheme = "vocanta";
// "localhost" gives the origin a host, so that it has a stable security
// origin of its own (local storage, fetch) like any web origin.
inline constexpr std::string_view origin_root = "vocanta://localhost/";

// What the scheme handler sends for one request. The content type is also a
// header: without it the page's fetch() sees no Content-Type at all.
struct OriginAnswer {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<unsigned char> body;  // empty for HEAD; Content-Length stays full
};

OriginAnswer answer_request(std::span<const bundle::Asset> assets, std::string_view path,
                            std::string_view method);

// Registers the scheme on the context as secure and CORS-enabled, so that
// fetch() with GET and HEAD works against it. The assets must outlive the
// context.
void register_content_origin(WebKitWebContext* context, std::span<const bundle::Asset> assets);

}  // namespace vocanta::shell
