// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their order.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vocanta::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers
  std::string build;                    // kept for display; ignored by the order

  std::string to_string() const;
};

// Leading "v" characters are ignored, so "v0.2.0" reads as "0.2.0".
std::expected<Version, std::string> parse_version(std::string_view text);

// Precedence by the semantic-versioning rules: numbers compare numerically, a
// pre-release sorts before its release, build metadata does not count.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace vocanta::updater
