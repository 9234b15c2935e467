// The drawing calls against the plain walk they stand for (see differential.h), on the host.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canvas.h"
#include "differential.h"

namespace {

TEST(PaintDifferential, EveryCallGivesThePlainWalksBytesAndConsole) {
  const std::string failure = painttest::RunDifferential(
      20261221, 600, [](const std::function<void()> &f) { return painttest::CapturedOutput(f); });
  EXPECT_EQ(failure, "");
}

}  // namespace
