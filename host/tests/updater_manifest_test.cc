/*
 * Covers the update manifest reader and the updater's settings. parse_manifest turns JSON text
 * into a manifest holding a parsed version, notes, pub_date and the untouched raw JSON.
 * select_platform then picks the download entry by trying platform keys in order, and
 * platform_keys builds that order from the placeholder values. read_settings checks the plug-in's
 * settings section, and expand_endpoint fills an endpoint's placeholders.
 */
#include "updater/manifest.h"
#include "updater/settings.h"

#include <gtest/gtest.h>

namespace {

using namespace vocanta::updater;

TEST(UpdaterManifest, ReadsTheFieldsAndKeepsTheRawManifest) {
  // The version is read from "name" here, and its leading "v" is dropped, so "v0.2.0" becomes
  // 0.2.0. Unknown members such as "extra" stay reachable through raw.
  auto manifest = parse_manifest(R"({"name": "v0.2.0", "notes": "Fixes", "pub_date":
    "2026-12-16T18:00:00.25+01:00", "url": "https://x/a.tar.gz", "signature": "c2ln", "extra": 1})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version.to_string(), "0.2.0");
  EXPECT_EQ(manifest->notes, "Fixes");
  EXPECT_EQ(manifest->pub_date, "2026-12-16T18:00:00.25+01:00");
  EXPECT_EQ(manifest->raw["extra"], 1);
  // With no platforms object, the top-level url and signature form the entry for the given key.
  auto entry = select_platform(*manifest, std::vector<std::string>{"linux-x86_64"});
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->url, "https://x/a.tar.gz");
}

TEST(UpdaterManifest, RefusesInvalidManifests) {
  // Refused: text that is not a JSON object, an object without a version string, a version with
  // two parts, a pub_date that is not RFC 3339 (a wrong layout, an impossible day, a number), and
  // an empty platforms array.
  for (const char* body : {
           "not json", "[]", R"("0.2.0")", R"({})", R"({"version": 2})",
           R"({"version": "0.2"})", R"({"version": "0.2.0", "pub_date": "16.12.2026"})",
           R"({"version": "0.2.0", "pub_date": "2026-12-16 18:00:00"})",
           R"({"version": "0.2.0", "pub_date": "2026-02-30T10:00:00Z"})",
           R"({"version": "0.2.0", "pub_date": 1734371200})",
           R"({"version": "0.2.0", "platforms": []})",
       }) {
    EXPECT_FALSE(parse_manifest(body)) << body;
  }
}

// Accepted: lowercase t and z, a space in place of T, fractional seconds, second 60, and an offset
// with a colon. Refused: missing seconds, hour 24, the 29th of February in a non-leap year, no
// zone, an offset without a colon, and a dot with no digits.
TEST(UpdaterManifest, AcceptsRfc3339Times) {
  for (const char* text : {"2026-12-16T18:00:00Z", "2026-12-16t18:00:00z", "2024-02-29T23:59:60Z",
                           "2026-12-16 18:00:00.123456-05:30"}) {
    EXPECT_TRUE(is_rfc3339(text)) << text;
  }
  for (const char* text : {"2026-12-16T18:00Z", "2026-12-16T24:00:00Z", "2025-02-29T10:00:00Z",
                           "2026-12-16T18:00:00", "2026-12-16T18:00:00+0100",
                           "2026-12-16T18:00:00.Z"}) {
    EXPECT_FALSE(is_rfc3339(text)) << text;
  }
}

TEST(UpdaterManifest, PicksThePlatformEntryInKeyOrder) {
  const Placeholders linux_portable{"linux", "x86_64", "0.1.0", "portable"};
  const auto keys = platform_keys(linux_portable);
  // For kind "portable", the kind-specific key is tried before the plain target-arch key.
  ASSERT_EQ(keys, (std::vector<std::string>{"linux-x86_64-portable", "linux-x86_64"}));
  struct Case {
    const char* platforms;
    const char* expected_url;  // nullptr: no entry
  } cases[] = {
      {R"({"linux-x86_64": {"url": "u-plain", "signature": "s"},
           "linux-x86_64-portable": {"url": "u-kind", "signature": "s"}})", "u-kind"},
      {R"({"linux-x86_64": {"url": "u-plain", "signature": "s"}})", "u-plain"},
      {R"({"linux-x86_64-portable": {"url": "u-kind"},
           "linux-x86_64": {"url": "u-plain", "signature": "s"}})", "u-plain"},
      {R"({"darwin-aarch64": {"url": "u", "signature": "s"}})", nullptr},
      {R"({})", nullptr},
  };
  // The third case has a kind entry without a signature; it does not count, so the plain key's
  // entry is used.
  for (const Case& c : cases) {
    auto manifest = parse_manifest(std::string(R"({"version": "0.2.0", "platforms": )") +
                                   c.platforms + "}");
    ASSERT_TRUE(manifest) << c.platforms;
    auto entry = select_platform(*manifest, keys);
    if (c.expected_url == nullptr) {
      EXPECT_FALSE(entry) << c.platforms;
    } else {
      ASSERT_TRUE(entry) << c.platforms;
      EXPECT_EQ(entry->url, c.expected_url);
    }
  }
  // Without `platforms`, both top-level members are needed.
  EXPECT_FALSE(select_platform(*parse_manifest(R"({"version": "0.2.0", "url": "u"})"), keys));
  EXPECT_FALSE(select_platform(*parse_manifest(R"({"version": "0.2.0", "signature": "s"})"), keys));
}

TEST(UpdaterSettings, RefusesAnEndpointThatIsNotHttps) {
  // The scheme check ignores letter case. Every endpoint in the list must be https. An empty list,
  // a missing list, an empty object and null are refused.
  EXPECT_TRUE(read_settings({{"endpoints", {"HTTPS://updates.example/x"}}, {"pubkey", "k"}}));
  for (const nlohmann::json& section :
       {nlohmann::json{{"endpoints", {"http://updates.example/x"}}},
        nlohmann::json{{"endpoints", {"https://a.example/x", "ftp://b.example/x"}}},
        nlohmann::json{{"endpoints", nlohmann::json::array()}}, nlohmann::json::object(),
        nlohmann::json()}) {
    EXPECT_FALSE(read_settings(section)) << section;
  }
}

TEST(UpdaterSettings, ReplacesPlaceholdersAsWrittenAndPercentEncoded) {
  const Placeholders values{"linux", "x86_64", "0.1.0", "portable"};
  EXPECT_EQ(expand_endpoint("https://u.example/api/updates/{{target}}-{{arch}}/{{current_version}}",
                            values),
            "https://u.example/api/updates/linux-x86_64/0.1.0");
  // Placeholders are found both as plain braces and as percent-encoded braces in either hex case,
  // so an endpoint that went through URL encoding still expands.
  EXPECT_EQ(expand_endpoint("https://u.example/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d?k={{bundle_type}}",
                            values),
            "https://u.example/linux/x86_64?k=portable");
}

}  // namespace
