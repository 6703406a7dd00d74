/*
 * Table tests for the argument decoders. u32_arg and text_arg read one named key from a command's
 * JSON args. They return the value or an error whose prefix names the argument and the command, so
 * the page can tell which argument was wrong.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using nlohmann::json;
using vocanta::commands::text_arg;
using vocanta::commands::u32_arg;

struct U32Case {
  const char* args;
  // nullopt marks an input that must be refused.
  std::optional<std::uint32_t> value;  // nullopt: refused
};

// Makes gtest print a failing case as its JSON text instead of raw bytes.
void PrintTo(const U32Case& c, std::ostream* os) { *os << c.args; }

class U32Arg : public testing::TestWithParam<U32Case> {};

TEST_P(U32Arg, DecodesOnlyWholeNumbersInRange) {
  const auto& c = GetParam();
  const auto result = u32_arg(json::parse(c.args), "resize_window", "width");
  if (c.value) {
    ASSERT_TRUE(result.has_value()) << c.args << ": " << result.error();
    EXPECT_EQ(*result, *c.value);
  } else {
    ASSERT_FALSE(result.has_value()) << c.args;
    EXPECT_TRUE(result.error().starts_with("invalid args `width` for command `resize_window`: "))
        << result.error();
  }
}

// 4294967295 is the largest accepted value and 4294967296 the first refused. 1024.0 is accepted
// because it is a whole number, while fractions and negatives, including -0.5, are refused.
// Strings, null and booleans are refused even when they hold a number. The key match is
// case-sensitive ("Width"). A top level that is null, an array or an object without the key is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Table, U32Arg,
    testing::Values(U32Case{R"({"width":1024})", 1024u}, U32Case{R"({"width":0})", 0u},
                    U32Case{R"({"width":4294967295})", 4294967295u},
                    U32Case{R"({"width":1024.0})", 1024u}, U32Case{R"({"width":4294967296})", {}},
                    U32Case{R"({"width":18446744073709551616})", {}},
                    U32Case{R"({"width":-1})", {}}, U32Case{R"({"width":-0.5})", {}},
                    U32Case{R"({"width":1.5})", {}}, U32Case{R"({"width":"1024"})", {}},
                    U32Case{R"({"width":null})", {}}, U32Case{R"({"width":true})", {}},
                    U32Case{R"({"Width":1024})", {}}, U32Case{R"({})", {}}, U32Case{"null", {}},
                    U32Case{"[1024]", {}}));

// An empty string is a valid value. A wrong type names the JSON type found, and a differently
// cased key counts as missing. Null and arrays are refused too.
TEST(TextArg, TakesOnlyAStringUnderItsExactName) {
  EXPECT_EQ(text_arg(json{{"filename", "app_data.json"}}, "read_data_file", "filename").value(),
            "app_data.json");
  EXPECT_EQ(text_arg(json{{"filename", ""}}, "read_data_file", "filename").value(), "");
  EXPECT_EQ(text_arg(json{{"filename", 5}}, "read_data_file", "filename").error(),
            "invalid args `filename` for command `read_data_file`: expected a string, got number");
  EXPECT_EQ(text_arg(json{{"fileName", "a"}}, "read_data_file", "filename").error(),
            "invalid args `filename` for command `read_data_file`: missing required key");
  EXPECT_FALSE(text_arg(json{{"filename", nullptr}}, "read_data_file", "filename").has_value());
  EXPECT_FALSE(text_arg(json{{"filename", {"a"}}}, "read_data_file", "filename").has_value());
}

}  // namespace
