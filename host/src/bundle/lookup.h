// Asset lookup for the application's content origin.
//
// The content folder is compiled into the program as a table of Brotli
// streams (see VocantaContent.cmake). Every request to the origin, whether it
// comes from the web view's custom scheme or from vocanta-serve, goes through
// lookup(), so the page sees the same answers in both for every path that
// reaches it. Hostile or malformed paths may not: libsoup, which vocanta-serve
// runs on, refuses some request lines itself with 400 before lookup() sees
// them (a path with a NUL escape, for one), where the program's scheme
// handler gets a path and answers the document fallback. The type of an
// answer comes from content_type(), where an HTML document is known by its
// opening tag before its ".html" name is looked at.
//
// Response header X-Vocanta-Asset: both servers send the key of the asset
// actually served (Response::asset_key, encoded with asset_header_value()).
// Any path that names no asset is answered with the document "/index.html"
// and status 200, so this header is the only way for the page to tell a real
// recording from the document fallback: a probe for "data/audio/x.mp3" found
// the recording when the header names that key, and fell back when it says
// "/index.html".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vocanta::bundle {

struct Asset {
  std::string_view key;                  // "/" + path relative to the content folder
  std::span<const unsigned char> brotli; // the whole file, Brotli-compressed
};

// The table generated from the content folder a program was built with.
std::span<const Asset> embedded_assets();

struct Response {
  int status = 500;              // 200, or 500 only when not even index.html exists
  std::string content_type;
  std::string asset_key;         // key of the asset actually served, "" on 500
  std::vector<unsigned char> body;
};

// HEAD is answered like GET, so the method is not a parameter: a server sends
// the headers of this response and leaves the body out.
Response lookup(std::span<const Asset> table, std::string_view request_path);

inline constexpr std::string_view asset_header = "X-Vocanta-Asset";

// Header values must stay ASCII while keys may hold any UTF-8 name, so bytes
// outside printable ASCII and "%" itself are percent-encoded; the page reads
// the value with decodeURIComponent(). Keys in ASCII pass unchanged.
std::string asset_header_value(std::string_view key);

}  // namespace vocanta::bundle
