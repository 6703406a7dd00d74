/*
 * Parses the update manifest JSON into a Manifest and picks the download entry for this platform.
 * parse_manifest reads the version from version, or else from name, through parse_version. It
 * checks any pub_date with is_rfc3339 and fills either the platforms map or the top-level url and
 * signature, keeping the parsed JSON in raw. select_platform reads only those fields and uses the
 * platforms map whenever the manifest had one.
 */
#include "updater/manifest.h"

#include <cctype>

namespace vocanta::updater {

using nlohmann::json;

namespace {

// True only when count characters starting at at exist and are all ASCII digits; callers run it
// before number_at, which trusts its range.
bool digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

int number_at(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must already be in 1..12, as is_rfc3339 checks before calling.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

// A missing key and a non-string value both give nullopt, so "notes": 5 is read as no notes.
std::optional<std::string> optional_text(const json& object, const char* key) {
  auto member = object.find(key);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

bool is_rfc3339(std::string_view t) {
  // YYYY-MM-DD
  if (!digits(t, 0, 4) || t.size() < 20 || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' ||
      !digits(t, 8, 2)) {
    return false;
  }
  const int year = number_at(t, 0, 4);
  const int month = number_at(t, 5, 2);
  const int day = number_at(t, 8, 2);
  // "2024-02-30" fails here because February 2024 has 29 days.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  // The size check above guarantees at least 20 characters, the length of "YYYY-MM-DDThh:mm:ssZ",
  // so indexes 10 through 19 are in range.
  if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return false;
  // hh:mm:ss, a leap second allowed
  if (!digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' || !digits(t, 17, 2)) {
    return false;
  }
  if (number_at(t, 11, 2) > 23 || number_at(t, 14, 2) > 59 || number_at(t, 17, 2) > 60) {
    return false;
  }
  std::size_t at = 19;
  // Any number of fraction digits is accepted, but a dot must be followed by at least one.
  if (at < t.size() && t[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) ++at;
    if (at == start) return false;
  }
  // A time must end with a zone, so "2026-12-16T18:00:00" alone is rejected.
  if (at == t.size()) return false;
  if (t[at] == 'Z' || t[at] == 'z') return at + 1 == t.size();
  if (t[at] != '+' && t[at] != '-') return false;
  // The offset must be exactly "+hh:mm" or "-hh:mm" up to the end of the text; the length test
  // comes first, so the later indexes stay in range.
  return at + 6 == t.size() && digits(t, at + 1, 2) && t[at + 3] == ':' && digits(t, at + 4, 2) &&
         number_at(t, at + 1, 2) <= 23 && number_at(t, at + 4, 2) <= 59;
}

std::expected<Manifest, std::string> parse_manifest(std::string_view body) {
  // With exceptions off, invalid JSON yields a discarded value instead of throwing.
  json raw = json::parse(body, nullptr, false);
  if (raw.is_discarded() || !raw.is_object()) {
    return std::unexpected(std::string("invalid manifest: not a JSON object"));
  }
  Manifest manifest;
  auto version_text = optional_text(raw, "version");
  if (!version_text) version_text = optional_text(raw, "name");
  if (!version_text) return std::unexpected(std::string("invalid manifest: no version"));
  auto version = parse_version(*version_text);
  if (!version) return std::unexpected("invalid manifest: " + version.error());
  manifest.version = std::move(*version);
  manifest.notes = optional_text(raw, "notes");
  // A null pub_date counts as absent; any other non-string value rejects the whole manifest.
  if (auto date = raw.find("pub_date"); date != raw.end() && !date->is_null()) {
    if (!date->is_string() || !is_rfc3339(date->get_ref<const std::string&>())) {
      return std::unexpected(std::string("invalid manifest: pub_date is not an RFC 3339 time"));
    }
    manifest.pub_date = date->get<std::string>();
  }
  if (auto platforms = raw.find("platforms"); platforms != raw.end()) {
    if (!platforms->is_object()) {
      return std::unexpected(std::string("invalid manifest: platforms is not an object"));
    }
    // Set even when no entry qualifies, so select_platform then fails for the platform instead of
    // falling back to a top-level url.
    manifest.has_platforms = true;
    for (const auto& [key, entry] : platforms->items()) {
      // Entries that are not objects, or that lack url or signature, are skipped without error.
      if (!entry.is_object()) continue;
      auto url = optional_text(entry, "url");
      auto signature = optional_text(entry, "signature");
      if (url && signature) {
        manifest.platforms.emplace(key, PlatformEntry{std::move(*url), std::move(*signature)});
      }
    }
  } else {
    // Read only when platforms is absent; with platforms present, top-level url and signature are
    // ignored.
    manifest.url = optional_text(raw, "url");
    manifest.signature = optional_text(raw, "signature");
  }
  manifest.raw = std::move(raw);
  return manifest;
}

std::expected<PlatformEntry, std::string> select_platform(const Manifest& manifest,
                                                          std::span<const std::string> keys) {
  if (!manifest.has_platforms) {
    if (!manifest.url) return std::unexpected(std::string("the manifest has no url"));
    if (!manifest.signature) return std::unexpected(std::string("the manifest has no signature"));
    return PlatformEntry{*manifest.url, *manifest.signature};
  }
  // Keys are tried in the given order, so an earlier key wins over a later one.
  for (const std::string& key : keys) {
    if (auto entry = manifest.platforms.find(key); entry != manifest.platforms.end()) {
      return entry->second;
    }
  }
  std::string tried;
  // With keys "linux-x86_64" and "linux" the message ends "(linux-x86_64, linux)"; an empty key
  // list gives "()".
  for (const std::string& key : keys) tried += (tried.empty() ? "" : ", ") + key;
  return std::unexpected("the manifest has no entry for this platform (" + tried + ")");
}

}  // namespace vocanta::updater
