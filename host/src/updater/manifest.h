// The update manifest the update service answers with, and the choice of the
// archive for this platform.
#pragma once

#include "updater/version.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vocanta::updater {

struct PlatformEntry {
  std::string url;
  std::string signature;  // Base64 of a minisign signature file
};

struct Manifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339, checked
  // From `platforms`; members without both `url` and `signature` are left out.
  std::map<std::string, PlatformEntry, std::less<>> platforms;
  bool has_platforms = false;
  // Top-level `url` and `signature`, used when `platforms` is absent.
  std::optional<std::string> url;
  std::optional<std::string> signature;
  nlohmann::json raw;
};

// A manifest is a JSON object with `version` (or `name`); any `pub_date`
// must be RFC 3339, otherwise the whole manifest is invalid.
std::expected<Manifest, std::string> parse_manifest(std::string_view body);

// "2026-12-16T18:00:00Z", "2026-12-16T18:00:00.5+01:00": date, "T" (or "t"
// or a space), time with optional fraction, and "Z" or a numeric offset.
bool is_rfc3339(std::string_view text);

// The entry of the first key that has one, or the top-level pair when the
// manifest has no `platforms`.
std::expected<PlatformEntry, std::string> select_platform(const Manifest& manifest,
                                                          std::span<const std::string> keys);

}  // namespace vocanta::updater
