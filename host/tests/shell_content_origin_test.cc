/*
 * Checks answer_request against the embedded asset table. For each listed request the status must
 * be 200, and Content-Type, X-Vocanta-Asset and Content-Length must match the asset that lookup
 * finds. The body must equal that asset for GET and be empty for HEAD. An empty table must give
 * status 500 with no asset header and a Content-Length matching whatever body is sent.
 */
#include "shell/content_origin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vocanta::bundle::embedded_assets;
using vocanta::bundle::lookup;
using vocanta::shell::answer_request;
using vocanta::shell::OriginAnswer;

// Returns the value of the first header with exactly this name, compared case-sensitively;
// "<absent>" lets a test assert that a header is missing.
std::string header(const OriginAnswer& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

struct OriginCase {
  const char* path;
  const char* method;
  const char* type;
  const char* asset;  // X-Vocanta-Asset
};

class ContentOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(ContentOrigin, SendsTypeLengthAndAssetHeaders) {
  const OriginCase& c = GetParam();
  // lookup supplies the expected body independently of answer_request, so a HEAD answer's
  // Content-Length is checked against the full asset size.
  const auto full = lookup(embedded_assets(), c.path).body;
  const OriginAnswer answer = answer_request(embedded_assets(), c.path, c.method);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(header(answer, "Content-Type"), c.type);
  EXPECT_EQ(header(answer, "X-Vocanta-Asset"), c.asset);
  EXPECT_EQ(header(answer, "Content-Length"), std::to_string(full.size()));
  EXPECT_FALSE(full.empty());
  if (std::string_view(c.method) == "HEAD") {
    EXPECT_TRUE(answer.body.empty());
  } else {
    EXPECT_EQ(answer.body, full);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ContentOrigin,
    testing::Values(
        OriginCase{"/", "GET", "text/html", "/index.html"},
        OriginCase{"/js/app.js", "GET", "text/javascript", "/js/app.js"},
        OriginCase{"/js/app.js", "HEAD", "text/javascript", "/js/app.js"},
        OriginCase{"/data/audio/caf%C3%A9.mp3", "HEAD", "audio/mpeg", "/data/audio/caf%C3%A9.mp3"},
        OriginCase{"/data/audio/missing.mp3", "HEAD", "text/html", "/index.html"},
        OriginCase{"/sounds/ding.wav", "GET", "audio/x-wav", "/sounds/ding.wav"}));

TEST(ContentOriginEmpty, AnswersFiveHundredWithoutAssetHeader) {
  const OriginAnswer answer = answer_request({}, "/index.html", "GET");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(header(answer, "X-Vocanta-Asset"), "<absent>");
  EXPECT_EQ(header(answer, "Content-Length"), std::to_string(answer.body.size()));
}

}  // namespace
