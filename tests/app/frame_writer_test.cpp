// --out's frame-NNN.png: each file holds the frame it is named for, a frame sent again included.
#include "frame_writer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel/snapshot.h"
#include "panel_bus.h"
#include "png_picture.h"
#include "temp_dir.h"

namespace lcdsim {
namespace {

using testsupport::TempDir;

// A whole-glass picture: a gradient, with one pixel (the last the bus sends) changed in `last`.
std::vector<std::uint16_t> picture(std::uint16_t last) {
  std::vector<std::uint16_t> colours(240 * 240);
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint16_t>(i * 7);
  colours.back() = last;
  return colours;
}

struct WriteCase {
  std::string name;
  bool each_step;  // written after each frame, or all in one step at the end
};

void PrintTo(const WriteCase &c, std::ostream *os) {
  *os << c.name;
}

class FrameWriterTest : public ::testing::TestWithParam<WriteCase> {};

// Frames sent one after another, among them the same picture twice in a row and a picture that
// differs from the one before only in its last pixel: each file must be its own frame's glass.
TEST_P(FrameWriterTest, EveryFileIsItsFrameWhetherSentAgainOrNot) {
  TempDir dir;
  sim::Panel panel{0x0000};
  paneltest::Bus bus{panel};
  FrameWriter writer(dir.path());
  std::vector<sim::RgbImage> seen;
  panel.on_full_frame([&](const sim::Panel &p) {
    writer.take(p);
    seen.push_back(sim::snapshot(p));
  });
  paneltest::run_driver_init(bus);
  bus.command(0x36, {0x00});  // memory rows top to bottom: the window below is the glass
  const std::vector<std::uint16_t> lasts{0x1234, 0x1234, 0x1235, 0x1234, 0x1234};
  for (std::uint16_t last : lasts) {
    bus.window(0, 0, 239, 239);
    bus.pixels(picture(last));
    if (GetParam().each_step) writer.on_time(bus.now());
  }
  writer.finish();
  ASSERT_EQ(writer.error(), "");
  ASSERT_EQ(seen.size(), lasts.size());
  ASSERT_EQ(writer.names().size(), lasts.size());
  for (std::size_t i = 0; i < lasts.size(); ++i) {
    const std::string &name = writer.names()[i];
    const sim::RgbImage back = testsupport::read_png(dir / name);
    ASSERT_EQ(back.width, 240u) << name;
    EXPECT_EQ(back.rgb, seen[i].rgb) << name;
  }
  EXPECT_NE(seen[1].rgb, seen[2].rgb);  // the pictures do differ where the files must
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameWriterTest,
                         ::testing::ValuesIn(std::vector<WriteCase>{{"each_step", true},
                                                                    {"in_one_step", false}}),
                         [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace lcdsim
