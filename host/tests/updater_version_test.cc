/*
 * Checks the version parser and comparator against table cases: ordering pairs, strings that must
 * be refused, and a round trip through to_string. The cases expect a leading v or vv to be
 * ignored, numeric identifiers to compare by value, a pre-release to rank below its release, and
 * build metadata to be ignored when ordering.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

namespace {

using vocanta::updater::compare_versions;
using vocanta::updater::parse_version;

int order(const char* a, const char* b) {
  auto x = parse_version(a);
  auto y = parse_version(b);
  EXPECT_TRUE(x && y) << a << " / " << b;
  const auto result = compare_versions(*x, *y);
  // Folds compare_versions's result to its sign, so the table can hold -1, 0 or 1 whatever
  // magnitude the comparator returns.
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

TEST(UpdaterVersion, OrdersBySemanticVersionRules) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"0.2.0", "0.1.0", 1},       {"0.1.0", "0.1.0", 0},       {"0.0.9", "0.1.0", -1},
      {"v0.2.0", "0.2.0", 0},      {"vv1.0.0", "1.0.0", 0},     {"0.10.0", "0.9.0", 1},
      {"1.0.0-alpha", "1.0.0", -1}, {"1.0.0-alpha.1", "1.0.0-alpha", 1},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", 1}, {"1.0.0-2", "1.0.0-10", -1},
      {"1.0.0+build.7", "1.0.0", 0}, {"2.0.0", "10.0.0", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(UpdaterVersion, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"", "v", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-a..b",
                           "1.0.0-01", "1.0.0+", "99999999999999999999.0.0", " 1.0.0"}) {
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
  }
}

TEST(UpdaterVersion, WritesTheVersionWithoutItsV) {
  EXPECT_EQ(parse_version("v1.2.3-rc.1+b5")->to_string(), "1.2.3-rc.1+b5");
}

}  // namespace
