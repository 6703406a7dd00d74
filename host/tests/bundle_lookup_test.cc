/*
 * Tests lookup against the asset table generated from the fixture directory. It checks how request
 * paths resolve: the index page, an added ".html", directory indexes, percent-decoding and
 * fallback to /index.html. It also checks that each body matches its source file and how types are
 * chosen. Generator tests check that every fixture file is embedded once in sorted key order and
 * that scripts get token substitution. Further tests build small tables by hand to show that
 * corrupt compressed streams count as missing, and cover header encoding of keys and
 * requested_name.
 */
#include "bundle/lookup.h"
#include "bundle/request_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using vocanta::bundle::Asset;
using vocanta::bundle::embedded_assets;
using vocanta::bundle::lookup;
namespace fs = std::filesystem;

// FIXTURE_DIR is a build definition pointing at the directory the embedded table was generated
// from, so bodies can be compared with the files on disk.
const fs::path fixture = FIXTURE_DIR;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::vector<unsigned char>& bytes) { return {bytes.begin(), bytes.end()}; }

// Finds an embedded asset by its exact key through a projection on Asset::key.
const Asset& asset(std::string_view key) {
  const auto table = embedded_assets();
  const auto it = std::ranges::find(table, key, &Asset::key);
  EXPECT_NE(it, table.end()) << key;
  return *it;
}

struct Case {
  const char* path;
  const char* key;
  const char* type;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class RequestPath : public testing::TestWithParam<Case> {};

TEST_P(RequestPath, FindsKeyAndType) {
  const Case& c = GetParam();
  const auto response = lookup(embedded_assets(), c.path);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.asset_key, c.key);
  EXPECT_EQ(response.content_type, c.type);
  // The key minus its leading slash is the fixture file's relative path, so the served body must
  // equal the source file byte for byte.
  EXPECT_EQ(text(response.body), file_text(fixture / std::string(c.key).substr(1)))
      << "body of " << c.key;
}

// "/index" and "/guide" gain ".html", and "/help" resolves to its directory's index. A directory
// with no index, an unknown file and a path that does not decode to valid text all fall back to
// the root document. Escapes decode in either hex case and anywhere in the path, raw UTF-8 matches
// as well, and a trailing lone '%' is malformed. "/scss/odd.css" is typed by its content's
// signature, not its extension.
INSTANTIATE_TEST_SUITE_P(
    Fixture, RequestPath,
    testing::Values(
        Case{"/", "/index.html", "text/html"},
        Case{"", "/index.html", "text/html"},
        Case{"/index.html", "/index.html", "text/html"},
        Case{"/index", "/index.html", "text/html"},
        Case{"/guide", "/guide.html", "text/html"},
        Case{"/help", "/help/index.html", "text/html"},
        Case{"/help/", "/help/index.html", "text/html"},
        Case{"/data/flashcards/", "/index.html", "text/html"},
        Case{"/data/flashcards/index.json", "/data/flashcards/index.json", "application/json"},
        // A missing recording falls back to the document, typed by its signature.
        Case{"/data/audio/missing.mp3", "/index.html", "text/html"},
        Case{"/data/audio/caf%C3%A9.mp3", "/data/audio/caf\xC3\xA9.mp3", "audio/mpeg"},
        Case{"/data/audio/caf%c3%a9.mp3", "/data/audio/caf\xC3\xA9.mp3", "audio/mpeg"},
        Case{"/data/audio/caf\xC3\xA9.mp3", "/data/audio/caf\xC3\xA9.mp3", "audio/mpeg"},
        // A Latin-1 escape is not UTF-8: it becomes U+FFFD and names nothing.
        Case{"/data/audio/caf%E9.mp3", "/index.html", "text/html"},
        Case{"/data/audio/bare.mp3", "/data/audio/bare.mp3", "audio/mpeg"},
        Case{"/sounds/ding.wav", "/sounds/ding.wav", "audio/x-wav"},
        Case{"/scss/main.css", "/scss/main.css", "text/css"},
        Case{"/scss/main.scss", "/scss/main.scss", "application/octet-stream"},
        Case{"/scss/_empty.scss", "/scss/_empty.scss", "application/octet-stream"},
        Case{"/scss/odd.css", "/scss/odd.css", "text/html"},
        Case{"/fonts/Inter.woff2", "/fonts/Inter.woff2", "application/font-woff"},
        Case{"/fonts/Inter.ttf", "/fonts/Inter.ttf", "application/font-sfnt"},
        Case{"/%66onts/Inter%2Ettf", "/fonts/Inter.ttf", "application/font-sfnt"},
        Case{"/fonts/Inter.ttf%", "/index.html", "text/html"}));

// Sortedness plus equal counts shows each fixture file appears exactly once; the set comparison
// alone would hide duplicates.
TEST(Generator, EmbedsEveryFileOnceInKeyOrder) {
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(fixture)) {
    if (entry.is_regular_file()) {
      on_disk.insert("/" + entry.path().lexically_relative(fixture).generic_string());
    }
  }
  std::vector<std::string> embedded;
  for (const Asset& a : embedded_assets()) embedded.emplace_back(a.key);
  EXPECT_TRUE(std::ranges::is_sorted(embedded));
  EXPECT_EQ(std::set<std::string>(embedded.begin(), embedded.end()), on_disk);
  EXPECT_EQ(embedded.size(), on_disk.size());
}

TEST(Generator, SubstitutesTokensInScripts) {
  const auto response = lookup(embedded_assets(), "/js/app.js");
  EXPECT_EQ(response.content_type, "text/javascript");
  // The whole body is compared, so the token must be replaced with nothing else added around it.
  EXPECT_EQ(text(response.body), "const ORIGIN = 'substituted value';\n");
}

TEST(Generator, LeavesOtherFilesUntouched) {
  const auto response = lookup(embedded_assets(), "/fonts/Inter.woff2");
  EXPECT_EQ(text(response.body), file_text(fixture / "fonts/Inter.woff2"));
}

// A stream that does not decompress, whether garbage or cut short, is treated as not found, and
// the request falls back to the document with status 200. "/truncated" reaches its asset through
// the added ".html".
TEST(CorruptStream, CountsAsNotFoundAndFallsBack) {
  const Asset& document = asset("/index.html");
  const std::vector<unsigned char> garbage{0x1b, 0xff, 0xff, 0xff, 0x00, 0x42};
  // Dropping the last two bytes leaves a stream that stops before its end.
  const auto truncated = document.brotli.first(document.brotli.size() - 2);
  const std::vector<Asset> table{
      {"/broken.json", garbage},
      {"/truncated.html", truncated},
      {"/index.html", document.brotli},
  };
  for (const char* path : {"/broken.json", "/truncated"}) {
    const auto response = lookup(table, path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_EQ(response.asset_key, "/index.html") << path;
    EXPECT_EQ(response.content_type, "text/html") << path;
  }
}

// A corrupt document and an empty table both give 500 with no key and an empty body, because there
// is nothing left to fall back to.
TEST(CorruptStream, WithoutADocumentGives500) {
  const std::vector<unsigned char> garbage{0x1b, 0xff, 0xff, 0xff};
  const std::vector<Asset> table{{"/index.html", garbage}};
  for (const std::span<const Asset> t : {std::span<const Asset>(table), std::span<const Asset>()}) {
    const auto response = lookup(t, "/");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.asset_key, "");
    EXPECT_TRUE(response.body.empty());
  }
}

// Bytes outside printable ASCII, the space and '%' itself become uppercase %XX escapes, so the key
// fits in a header and decodes back unchanged.
TEST(AssetHeader, EncodesBytesOutsidePrintableAscii) {
  using vocanta::bundle::asset_header_value;
  EXPECT_EQ(asset_header_value("/index.html"), "/index.html");
  EXPECT_EQ(asset_header_value("/data/audio/caf\xC3\xA9.mp3"), "/data/audio/caf%C3%A9.mp3");
  EXPECT_EQ(asset_header_value("/a b%.mp3"), "/a%20b%25.mp3");
}

// Found by the request-path fuzzer: "//" left an empty name instead of the
// document's.
TEST(RequestedName, IsNeverEmpty) {
  // Each of these forms names the root, so the result is the document's name and never empty.
  // Three slashes leave one slash behind.
  for (const char* path : {"", "/", "//", "%2F"}) {
    EXPECT_EQ(vocanta::bundle::requested_name(path), "index.html") << path;
  }
  EXPECT_EQ(vocanta::bundle::requested_name("///"), "/");
}

}  // namespace
