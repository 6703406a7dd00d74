/*
 * Picks the MIME type for an asset body. by_signature looks at the first bytes for HTML, WAV, MP3,
 * WOFF and SFNT signatures. Only when none of them matches is the extension of the requested name
 * looked up in a fixed table, and application/octet-stream is the last resort.
 */
#include "bundle/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace vocanta::bundle {
namespace {

// Compares the char prefix byte by byte against the unsigned content. An empty prefix always
// matches.
bool starts_with(std::span<const unsigned char> content, std::string_view prefix) {
  return content.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content.begin(),
                    [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

bool starts_with_ignoring_case(std::span<const unsigned char> content, std::string_view prefix) {
  return content.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), content.begin(), [](char a, unsigned char b) {
           // Both sides go through tolower as unsigned char values, so bytes at 0x80 and above
           // never reach tolower as negative values.
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(b);
         });
}

bool is_html(std::span<const unsigned char> content) {
  if (starts_with(content, "\xEF\xBB\xBF")) content = content.subspan(3);
  const auto first = std::ranges::find_if(content, [](unsigned char c) {
    return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f';
  });
  // When the content is all whitespace, first equals end and the span becomes empty. No tag can
  // then match.
  content = content.subspan(static_cast<std::size_t>(first - content.begin()));
  const auto tag_at = [&](std::string_view tag) {
    if (!starts_with_ignoring_case(content, tag)) return false;
    // A tag at the very end is not enough: "<html" alone gives false, while "<html>" or "<html
    // lang" gives true.
    if (content.size() == tag.size()) return false;
    const unsigned char next = content[tag.size()];
    return next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
  };
  return tag_at("<!doctype") || tag_at("<html");
}

bool is_mp3(std::span<const unsigned char> content) {
  if (starts_with(content, "ID3")) return true;
  // An MPEG audio frame header: 11 sync bits, a valid version and layer III.
  return content.size() >= 2 && content[0] == 0xFF && (content[1] & 0xE0) == 0xE0 &&
         (content[1] & 0x18) != 0x08 && (content[1] & 0x06) == 0x02;
}

std::optional<std::string_view> by_signature(std::span<const unsigned char> content) {
  if (is_html(content)) return "text/html";
  // The size check makes subspan(8) valid; for a span shorter than 8 it would be undefined.
  if (content.size() >= 12 && starts_with(content, "RIFF") &&
      starts_with(content.subspan(8), "WAVE")) {
    return "audio/x-wav";
  }
  if (is_mp3(content)) return "audio/mpeg";
  if (starts_with(content, "wOF2") || starts_with(content, "wOFF")) return "application/font-woff";
  // The explicit length is needed because the literal holds NUL bytes, and the one-argument
  // string_view stops at the first one.
  if (starts_with(content, std::string_view("\x00\x01\x00\x00", 4)) ||
      starts_with(content, "OTTO") || starts_with(content, "true")) {
    return "application/font-sfnt";
  }
  return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> by_extension{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".mp3", "audio/mpeg"},
    {".wav", "audio/x-wav"},
    {".woff2", "application/font-woff"},
    {".woff", "application/font-woff"},
    {".ttf", "application/font-sfnt"},
}};

}  // namespace

std::string_view content_type(std::string_view requested_name,
                              std::span<const unsigned char> content) {
  if (const auto type = by_signature(content)) return *type;
  for (const auto& [extension, type] : by_extension) {
    // Matching is case-sensitive, so "A.MP3" with no recognized signature ends as
    // application/octet-stream.
    if (requested_name.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace vocanta::bundle
