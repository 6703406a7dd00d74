#include "app/start.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// This program is linked with content that lacks index.html.
TEST(StartDeathTest, ExitsWith101WhenTheGeneratedContextFails) {
  EXPECT_EXIT(std::exit(vocanta::app::start({})), testing::ExitedWithCode(101),
              "^the generated context failed during its creation: the content has no "
              "/index.html\n$");
}

}  // namespace
