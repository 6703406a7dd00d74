/*
 * Checks is_valid_utf8 and to_utf8_lossy. Valid text is accepted and returned unchanged, and each
 * maximal ill-formed subpart of invalid text becomes one U+FFFD.
 */
#include "bundle/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vocanta::text::is_valid_utf8;
using vocanta::text::to_utf8_lossy;

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidTextPassesUnchanged) {
  // The last valid case is the largest four-byte sequence still accepted, next to the refused case
  // above U+10FFFF below.
  for (const std::string s : {"", "plain", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                              "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(is_valid_utf8(s)) << s;
    EXPECT_EQ(to_utf8_lossy(s), s);
  }
}

// A sequence cut short becomes one replacement, but overlong, surrogate and out-of-range sequences
// become one per byte, because their second byte is already disallowed.
TEST(Utf8, EachMaximalIllFormedPartBecomesOneReplacement) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"caf\xE9", "caf" + fffd},
      {"\xE2\x82", fffd},                    // truncated at the end
      {"\xE2\x82x", fffd + "x"},             // truncated in the middle
      {"\xC0\xAF", fffd + fffd},             // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},  // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\x80\xBF", fffd + fffd},             // lone continuations
      {"\xFF", fffd},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(is_valid_utf8(c.in)) << c.in;
    EXPECT_EQ(to_utf8_lossy(c.in), c.out) << c.in;
  }
}

}  // namespace
