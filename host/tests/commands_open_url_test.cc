/*
 * Checks open_url against a recording script: accepted web and mail addresses must reach the
 * opener as a single argument. Any other address must be refused with an "open: " error before the
 * opener starts. A failing or missing opener must also come back as an "open: " error. Each test
 * gets a fresh temporary directory and points VOCANTA_TEST_RECORD at a file in it, so whether that
 * file exists tells whether the opener ran.
 */
#include "commands/open_url.h"

#include "commands_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using vocanta::commands::open_url;
using namespace vocanta::commands::testing_support;

// Runs open_url with a stand-in opener that records its arguments.
class OpenUrl : public testing::Test {
 protected:
  std::expected<void, std::string> open(std::string_view url) {
    return open_url(url, RECORD_ARGS_SCRIPT);
  }
  bool opener_ran() const { return std::filesystem::exists(record_); }
  std::string recorded() const { return file_text(record_); }

  TempDir dir;
  // Members are built in declaration order, so this path is formed after dir exists and before
  // record_env puts it in the environment.
  std::filesystem::path record_ = dir.path() / "record";
  ScopedEnv record_env{"VOCANTA_TEST_RECORD", record_.c_str()};
};

TEST_F(OpenUrl, HandsTheAddressOverAsOneArgument) {
  for (const std::string& url : std::vector<std::string>{"https://www.vocanta.example/help?lang=pt&x=a b;$(id)",
                                "http://localhost/", "mailto:learner@vocanta.example",
                                "HTTPS://WWW.VOCANTA.EXAMPLE/"}) {
    ASSERT_TRUE(open(url).has_value()) << url;
    // The expected record is the argument count, then each argument on its own line, so "1\n"
    // shows that spaces, ";" and "$(id)" in the first address did not split it into several
    // arguments.
    EXPECT_EQ(recorded(), "1\n" + url + "\n");
  }
}

TEST_F(OpenUrl, RefusesOtherAddressesWithoutStartingTheOpener) {
  // The last case is built with an explicit length of 20 so that it keeps the NUL and the "-x"
  // after it; built from the literal alone it would end at the NUL.
  for (const std::string& url : std::vector<std::string>{
        "file:///etc/passwd", "-h", "--help", "javascript:alert(1)", "", "ftp://vocanta.example/",
        "smb://host/share", "/usr/bin/xterm", "https", "vocanta://index.html",
        std::string("https://a.example\0-x", 20)}) {
    const auto result = open(url);
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_TRUE(result.error().starts_with("open: ")) << result.error();
    // The record file exists only if the opener ran, so its absence proves the refusal came first.
    EXPECT_FALSE(opener_ran()) << url;
  }
}

TEST_F(OpenUrl, FailureOfTheOpenerIsReported) {
  // Lasts only for this test, so the accepting tests above still see the opener succeed.
  const ScopedEnv exit_code("VOCANTA_TEST_EXIT", "3");
  const auto failed = open("https://www.vocanta.example/");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("open: ")) << failed.error();
  EXPECT_NE(failed.error().find("status 3"), std::string::npos) << failed.error();

  // Calls open_url directly to name an opener path that does not exist.
  const auto missing = open_url("https://www.vocanta.example/", "/nonexistent/opener");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("open: ")) << missing.error();
}

}  // namespace
