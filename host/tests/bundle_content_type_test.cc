/*
 * content_type decides a MIME type from a file's name and bytes. A recognised signature in the
 * leading bytes wins. Otherwise the extension decides, and application/octet-stream covers
 * everything else.
 */
#include "bundle/content_type.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Adapts text literals to the unsigned byte span that content_type takes.
std::string_view type_of(std::string_view name, std::string_view content) {
  return vocanta::bundle::content_type(
      name, {reinterpret_cast<const unsigned char*>(content.data()), content.size()});
}

TEST(ContentType, SignatureWinsOverTheRequestedName) {
  // A byte-order mark, a newline and spaces before the markup still count as an HTML signature.
  // The tag match ignores case, as "<HTML" shows.
  EXPECT_EQ(type_of("x.json", "\xEF\xBB\xBF\n  <!DOCTYPE html><html>"), "text/html");
  EXPECT_EQ(type_of("x.css", "<HTML lang=pt>"), "text/html");
  EXPECT_EQ(type_of("x.json", std::string_view("RIFF\0\0\0\0WAVEfmt ", 16)), "audio/x-wav");
  EXPECT_EQ(type_of("x", "ID3\x04"), "audio/mpeg");
  EXPECT_EQ(type_of("x.ttf", "wOFF...."), "application/font-woff");
  EXPECT_EQ(type_of("x", "OTTO...."), "application/font-sfnt");
}

TEST(ContentType, WithoutSignatureTheExtensionDecides) {
  EXPECT_EQ(type_of("js/router.js", "const a = '<html>';"), "text/javascript");
  EXPECT_EQ(type_of("page.html", "<p>fragment</p>"), "text/html");
  // "<htmlx" does not count as the html tag, so the extension decides.
  EXPECT_EQ(type_of("x.css", "<htmlx"), "text/css");
  EXPECT_EQ(type_of("data/a1.json", "[]"), "application/json");
  // Extensions with no known type, including ".map" after ".css", fall back to octet-stream, and
  // so does a name with no extension.
  EXPECT_EQ(type_of("scss/main.css.map", "{}"), "application/octet-stream");
  EXPECT_EQ(type_of("scss/_base.scss", "$a: 1;"), "application/octet-stream");
  EXPECT_EQ(type_of("README", ""), "application/octet-stream");
  // Four bytes of "RIFF" are too short for the WAVE signature, so the ".wav" extension gives the
  // type.
  EXPECT_EQ(type_of("RIFF.wav", "RIFF"), "audio/x-wav");
}

}  // namespace
