/*
 * Maps a request path to one embedded asset. It tries a fixed list of keys in order and
 * decompresses the first asset found. The response is typed by its content and the requested name.
 */
#include "bundle/lookup.h"

#include "bundle/brotli_stream.h"
#include "bundle/content_type.h"
#include "bundle/request_path.h"

#include <algorithm>
#include <array>

namespace vocanta::bundle {
namespace {

const Asset* find(std::span<const Asset> table, std::string_view key) {
  const auto it = std::ranges::find(table, key, &Asset::key);
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

Response lookup(std::span<const Asset> table, std::string_view request_path) {
  const std::string name = requested_name(request_path);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html".
  const std::array<std::string, 4> candidates{
      "/" + name, "/" + name + ".html", "/" + name + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    const Asset* asset = find(table, key);
    if (asset == nullptr) continue;
    auto body = decompress(asset->brotli);
    // A stream that fails to decompress is skipped like a missing key, so the next candidate is
    // served.
    if (!body) continue;
    Response response;
    response.status = 200;
    response.content_type = content_type(name, *body);
    response.asset_key = std::string(asset->key);
    response.body = std::move(*body);
    return response;
  }
  return Response{};
}

std::string asset_header_value(std::string_view key) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    // Space (0x20) becomes "%20" and "%" becomes "%25".
    if (byte > 0x20 && byte < 0x7F && byte != '%') {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace vocanta::bundle
