// Every call with arbitrary arguments, over every geometry, rotation, mirror and format: no byte
// outside the image may change.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GUI_Paint.h"
#include "canvas.h"
#include "random_calls.h"

namespace {

using painttest::kGuard;
using painttest::kGuardByte;
using painttest::RowBytes;
using painttest::RuleFont;

// Each round fences a fresh image with guard bytes on both sides and checks them after every call.
// The seed is fixed, so a failure comes back on the next run.
TEST(PaintRandomCalls, NeverWriteOutsideTheImage) {
  std::vector<RuleFont> fonts;
  fonts.emplace_back(8, 8, painttest::DistinctInk);
  fonts.emplace_back(11, 16, painttest::DistinctInk);
  fonts.emplace_back(14, 20, painttest::DistinctInk);
  fonts.emplace_back(17, 5, painttest::DistinctInk);
  painttest::Dice d(0x5EED);
  std::string failure;

  ::testing::internal::CaptureStdout();  // the dot diagnostics
  for (int round = 0; round < 400 && failure.empty(); round++) {
    const uint16_t sizes[] = {0, 1, 2, 7, 8, 9, 13, 24, 33};
    const uint16_t width = d.Below(2) ? d.Pick(sizes) : static_cast<uint16_t>(1 + d.Below(32));
    const uint16_t height = d.Below(2) ? d.Pick(sizes) : static_cast<uint16_t>(1 + d.Below(32));
    const uint8_t scales[] = {2, 4, 16, 65};
    const uint8_t scale = d.Pick(scales);
    const uint16_t angles[] = {0, 90, 180, 270, 45, 1};

    // A width or height of 0 gives size 0; the two guards then touch and any write at all is
    // caught.
    const size_t size = RowBytes(width, scale) * height;
    std::vector<uint8_t> storage(size + 2 * kGuard, kGuardByte);
    Paint_NewImage(storage.data() + kGuard, width, height, d.Pick(angles), d.Color());
    Paint_SetScale(scale);
    // Checked before drawing, because the rear guard is only in the right place if Paint agrees on
    // the size. It records a message and leaves the loop, since a fatal assertion would return
    // with stdout still captured.
    if (static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte != size) {
      failure = "image size differs from the format's";
      break;
    }

    for (int step = 0; step < 15; step++) {
      // Settings change first: MakeRandomCall reads Paint.Width and Paint.Height.
      const std::string settings = painttest::ChangeSettings(d);
      const painttest::RandomCall call = painttest::MakeRandomCall(d, fonts, {});
      call.run(painttest::kLibrary);
      // A refused SetScale must leave the format alone, or later calls would use another layout in
      // the same buffer.
      bool intact = Paint.Scale == scale;
      for (size_t i = 0; i < kGuard && intact; i++) {
        intact = storage[i] == kGuardByte && storage[kGuard + size + i] == kGuardByte;
      }
      if (!intact) {
        std::ostringstream what;
        what << "round " << round << " step " << step << " (" << width << "x" << height << " scale "
             << int(scale) << ", " << settings << "rotate " << Paint.Rotate << " mirror "
             << Paint.Mirror << "): " << call.what;
        failure = what.str();
      }
    }
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(failure, "") << "wrote outside the image or changed the format";
}

}  // namespace
