/*
 * Checks the conversion from device pixels to logical pixels, and the refusals of
 * WindowRegistry::request_inner_size. A resize is accepted only for a label registered with add,
 * and only while the loop is marked running. remove makes the label unknown again.
 */
#include "shell/windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

using vocanta::shell::device_to_logical;
using vocanta::shell::SizeRefusal;
using vocanta::shell::WindowRegistry;

struct ScaleCase {
  std::uint32_t device;
  int scale;
  int logical;
};

class DeviceToLogical : public testing::TestWithParam<ScaleCase> {};

TEST_P(DeviceToLogical, Converts) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(device_to_logical(c.device, c.scale), c.logical);
}

// From these cases, device_to_logical divides and rounds up (801 at scale 2 gives 401, 1 gives 1).
// It never returns less than 1, treats scale 0 as 1, and clamps the largest uint32 to the largest
// int.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DeviceToLogical,
    testing::Values(ScaleCase{1024, 1, 1024}, ScaleCase{1280, 2, 640}, ScaleCase{801, 2, 401},
                    ScaleCase{0, 1, 1}, ScaleCase{1, 2, 1}, ScaleCase{900, 0, 900},
                    ScaleCase{std::numeric_limits<std::uint32_t>::max(), 1,
                              std::numeric_limits<int>::max()}));

TEST(WindowSize, RefusesUnknownLabelAndStoppedLoop) {
  auto registry = std::make_shared<WindowRegistry>();
  EXPECT_EQ(registry->request_inner_size("main", 800, 600),
            std::unexpected(SizeRefusal::no_window));
  // The registry takes a null window, and the accepted request below still has no real window
  // behind it.
  registry->add("main", nullptr);
  EXPECT_EQ(registry->request_inner_size("main", 800, 600),
            std::unexpected(SizeRefusal::loop_stopped));
  registry->set_loop_running(true);
  EXPECT_TRUE(registry->request_inner_size("main", 800, 600).has_value());
  // After remove, the refusal is no_window again even though the loop is still marked running.
  registry->remove("main");
  EXPECT_EQ(registry->request_inner_size("main", 800, 600),
            std::unexpected(SizeRefusal::no_window));
}

}  // namespace
