/*
 * Parses semantic-version text into Version, writes it back out with to_string, and orders two
 * versions. parse_version removes leading 'v' characters. It then cuts off build metadata after
 * the first '+', then pre-release identifiers after the first '-' in what is left. What remains
 * must be exactly three dot-separated numbers. The helpers in the unnamed namespace check
 * identifier alphabets and leading zeros, so compare_versions and compare_identifier can rely on
 * numeric identifiers having no leading zero. Build metadata is stored and printed but takes no
 * part in the order.
 */
#include "updater/version.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <tuple>

namespace vocanta::updater {
namespace {

// An empty part never counts as numeric, so an empty identifier cannot slip through as a number.
bool is_numeric(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The identifier alphabet is ASCII digits, ASCII letters and the hyphen.
bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty pieces are kept: "1..2" gives three parts, "" gives one empty part and "1.2." ends with an
// empty part. Callers depend on this to reject empty identifiers and a wrong core count.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Numeric parts carry no leading zero ("01" is not a version number).
std::expected<std::uint64_t, std::string> number(std::string_view part) {
  std::uint64_t value = 0;
  // "0" passes and "01" is refused. The digit check also rejects signs, which from_chars would not
  // accept anyway.
  if (!is_numeric(part) || (part.size() > 1 && part.front() == '0')) {
    return std::unexpected("invalid version number \"" + std::string(part) + "\"");
  }
  // The text is all digits at this point, so an error here means the value overflows 64 bits, as
  // "18446744073709551616" does.
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc{} || end != part.data() + part.size()) {
    return std::unexpected("version number too large \"" + std::string(part) + "\"");
  }
  return value;
}

// Pre-release identifiers pass true, so an all-digit identifier such as "01" is refused there.
// Build metadata passes false and keeps it. "01a" is not all digits and is accepted in both.
bool valid_identifiers(const std::vector<std::string_view>& parts, bool numeric_without_zero) {
  return std::ranges::all_of(parts, [&](std::string_view part) {
    if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) return false;
    return !(numeric_without_zero && is_numeric(part) && part.size() > 1 && part.front() == '0');
  });
}

// Numeric identifiers are ordered without parsing. With no leading zeros, the longer digit string
// is the larger number: "9" against "10" is decided by length, 1 < 2. Equal lengths compare byte
// by byte. A numeric identifier sorts before an alphanumeric one, and two alphanumerics compare by
// bytes, so "RC" < "rc".
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = is_numeric(a);
  const bool b_num = is_numeric(b);
  if (a_num && b_num) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

// The first pre-release identifier follows a '-' and the rest follow '.'. For example
// {1,2,3,{"rc","1"},"b7"} prints "1.2.3-rc.1+b7".
std::string Version::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i) {
    text += (i == 0 ? "-" : ".") + prerelease[i];
  }
  if (!build.empty()) text += "+" + build;
  return text;
}

std::expected<Version, std::string> parse_version(std::string_view text) {
  // A copy of the full input is kept for error messages, because text is narrowed below. Every 'v'
  // at the front is removed, so "vv1.0.0" parses too.
  const std::string original(text);
  while (text.starts_with('v')) text.remove_prefix(1);
  Version version;
  // Build is taken first, at the first '+', so a hyphen inside build metadata ("1.0.0+x-y") is not
  // read as a pre-release. "1.0.0+" leaves one empty part and is refused.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(split(version.build, '.'), false)) {
      return std::unexpected("invalid version \"" + original + "\"");
    }
    text = text.substr(0, plus);
  }
  // The first '-' starts the pre-release, and later hyphens belong to identifiers: "1.0.0-rc-1"
  // gives {"rc-1"}. "1.0.0-" yields an empty identifier and is refused.
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    const auto parts = split(text.substr(dash + 1), '.');
    if (!valid_identifiers(parts, true)) {
      return std::unexpected("invalid version \"" + original + "\"");
    }
    version.prerelease.assign(parts.begin(), parts.end());
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::unexpected("invalid version \"" + original + "\"");
  // Each pair joins a core part to the field it fills. The first bad part stops parsing, and its
  // reason is appended to the message.
  for (auto [part, field] : {std::pair{core[0], &version.major}, std::pair{core[1], &version.minor},
                             std::pair{core[2], &version.patch}}) {
    auto value = number(part);
    if (!value) return std::unexpected("invalid version \"" + original + "\": " + value.error());
    *field = *value;
  }
  return version;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  // The three core numbers decide first, compared numerically as a tuple in major, minor, patch
  // order.
  if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      order != 0) {
    return order;
  }
  // A release sorts after any pre-release of the same core. empty() is true for the release, and
  // true > false, so "1.0.0" against "1.0.0-rc" is greater. Two releases compare equal.
  if (a.prerelease.empty() || b.prerelease.empty()) {
    return a.prerelease.empty() <=> b.prerelease.empty();
  }
  // Identifiers are compared pairwise up to the shorter list. If all of those match, the longer
  // list is greater, so "alpha" < "alpha.1".
  const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (auto order = compare_identifier(a.prerelease[i], b.prerelease[i]); order != 0) return order;
  }
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace vocanta::updater
