// The controller model at the bus: where pixels land, what the glass shows, reset, counters and
// logs.
#include "panel/panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "panel_bus.h"
#include "panel_log.h"

namespace {

using paneltest::Bus;
using sim::AddressWindow;
using sim::Panel;

constexpr std::uint16_t kSentinel = 0xFACE;  // above every test frame colour (at most 57,599)

// Frame-buffer pixel (fx, fy) of a 240 x 240 test frame: unique, never the sentinel.
std::uint16_t frame_colour(unsigned fx, unsigned fy) {
  return static_cast<std::uint16_t>(fy * 240 + fx);
}

std::vector<std::uint16_t> test_frame() {
  std::vector<std::uint16_t> frame;
  frame.reserve(240 * 240);
  for (unsigned fy = 0; fy < 240; ++fy) {
    for (unsigned fx = 0; fx < 240; ++fx) frame.push_back(frame_colour(fx, fy));
  }
  return frame;
}

class PanelTest : public ::testing::Test {
 protected:
  Panel panel{kSentinel};
  Bus bus{panel};
  paneltest::PanelLog log{panel};
};

// --- Address mode: where a whole-frame stream lands in memory ------------------------------------

struct Landing {
  unsigned fx, fy;  // frame pixel: column address fx, row address fy
  unsigned mc, mr;  // memory column and row it must land on
};

struct MappingCase {
  std::string name;
  std::uint8_t mode;
  std::vector<Landing> corners;
  unsigned first_row, last_row;  // memory rows the frame fills (all 240 columns)
  bool full_panel;
};

void PrintTo(const MappingCase &c, std::ostream *os) {
  *os << c.name;
}

const MappingCase kMappingCases[] = {
    {"native_0x00", 0x00, {{0, 0, 0, 0}, {239, 0, 239, 0}, {0, 239, 0, 239}}, 0, 239, true},
    {"colour_order_0x08_changes_nothing",
     0x08,
     {{0, 0, 0, 0}, {239, 0, 239, 0}, {0, 239, 0, 239}},
     0,
     239,
     true},
    {"refresh_order_0x10_changes_nothing",
     0x10,
     {{0, 0, 0, 0}, {239, 0, 239, 0}, {0, 239, 0, 239}},
     0,
     239,
     true},
    {"exchange_0x20", 0x20, {{0, 0, 0, 0}, {239, 0, 0, 239}, {0, 239, 239, 0}}, 0, 239, true},
    {"mirror_column_0x40",
     0x40,
     {{0, 0, 239, 0}, {239, 0, 0, 0}, {0, 239, 239, 239}},
     0,
     239,
     true},
    {"exchange_mirror_column_0x60",
     0x60,
     {{0, 0, 239, 0}, {239, 0, 239, 239}, {0, 239, 0, 0}},
     0,
     239,
     true},
    {"driver_scan_0x70", 0x70, {{0, 0, 239, 0}, {239, 0, 239, 239}, {0, 239, 0, 0}}, 0, 239, true},
    {"mirror_row_0x80_lands_below_glass",
     0x80,
     {{0, 0, 0, 319}, {239, 0, 239, 319}, {0, 239, 0, 80}},
     80,
     319,
     false},
    {"exchange_mirror_row_0xA0",
     0xA0,
     {{0, 0, 0, 319}, {239, 0, 0, 80}, {0, 239, 239, 319}},
     80,
     319,
     false},
    {"mirror_both_0xC0",
     0xC0,
     {{0, 0, 239, 319}, {239, 0, 0, 319}, {0, 239, 239, 80}},
     80,
     319,
     false},
    {"all_three_0xE0",
     0xE0,
     {{0, 0, 239, 319}, {239, 0, 239, 80}, {0, 239, 0, 319}},
     80,
     319,
     false},
};

class AddressMode : public PanelTest, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(AddressMode, WholeFrameLandsWhereTheModeSays) {
  const MappingCase &c = GetParam();
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.command(0x36, {c.mode});
  bus.window(0, 0, 239, 239);
  bus.pixels(test_frame());
  panel.finish(bus.now());

  EXPECT_EQ(panel.address_mode(), c.mode);
  for (const Landing &l : c.corners) {
    EXPECT_EQ(panel.memory(l.mc, l.mr), frame_colour(l.fx, l.fy))
        << "frame (" << l.fx << ", " << l.fy << ") should be at memory (" << l.mc << ", " << l.mr
        << ")";
  }
  // Every frame pixel lands once, in the expected rows, and nothing else is touched.
  std::vector<bool> seen(240 * 240, false);
  for (unsigned row = 0; row < Panel::kMemoryRows; ++row) {
    for (unsigned col = 0; col < Panel::kMemoryColumns; ++col) {
      const std::uint16_t v = panel.memory(col, row);
      if (row < c.first_row || row > c.last_row) {
        ASSERT_EQ(v, kSentinel) << "memory (" << col << ", " << row << ") outside the frame";
      } else {
        ASSERT_LT(v, seen.size()) << "memory (" << col << ", " << row << ") not written";
        ASSERT_FALSE(seen[v]) << "frame pixel " << v << " written twice";
        seen[v] = true;
      }
    }
  }
  EXPECT_EQ(panel.full_frames(), c.full_panel ? 1u : 0u);
  EXPECT_EQ(panel.window_writes(), c.full_panel ? 0u : 1u);
  EXPECT_TRUE(panel.warnings().empty()) << panel.warnings().front().text;
}

INSTANTIATE_TEST_SUITE_P(Panel, AddressMode, ::testing::ValuesIn(kMappingCases),
                         [](const auto &info) { return info.param.name; });

// How the board is held: the driver's frame appears a quarter turn clockwise.
TEST_F(PanelTest, DriverScanShowsFramePixelYAnd239MinusXAtViewerXY) {
  paneltest::run_driver_init(bus);
  bus.window(0, 0, 239, 239);
  bus.pixels(test_frame());
  for (unsigned y = 0; y < 240; ++y) {
    for (unsigned x = 0; x < 240; ++x) {
      ASSERT_EQ(panel.glass(x, y), frame_colour(y, 239 - x)) << "viewer (" << x << ", " << y << ")";
    }
  }
}

// --- Window fill and wrap
// -------------------------------------------------------------------------

struct Cell {
  unsigned col, row;
  std::uint16_t colour;
};

struct FillCase {
  std::string name;
  std::uint8_t mode;
  unsigned c0, r0, c1, r1;   // window addresses, inclusive
  unsigned pixels;           // colours 1, 2, 3, ... in stream order
  std::vector<Cell> expect;  // every memory cell that must change
};

void PrintTo(const FillCase &c, std::ostream *os) {
  *os << c.name;
}

const FillCase kFillCases[] = {
    {"exact_fill_row_by_row",
     0x00,
     10,
     5,
     12,
     6,
     6,
     {{10, 5, 1}, {11, 5, 2}, {12, 5, 3}, {10, 6, 4}, {11, 6, 5}, {12, 6, 6}}},
    {"wraps_to_window_start",
     0x00,
     10,
     5,
     12,
     6,
     8,
     {{10, 5, 7}, {11, 5, 8}, {12, 5, 3}, {10, 6, 4}, {11, 6, 5}, {12, 6, 6}}},
    {"single_pixel_window_at_last_cell", 0x00, 239, 319, 239, 319, 3, {{239, 319, 3}}},
    {"exchanged_window_uses_address_high_bytes",
     0x20,
     0x123,
     5,
     0x124,
     6,
     4,
     {{5, 0x123, 1}, {5, 0x124, 2}, {6, 0x123, 3}, {6, 0x124, 4}}},
    {"partial_fill_leaves_rest", 0x00, 0, 0, 3, 0, 2, {{0, 0, 1}, {1, 0, 2}}},
};

class WindowFill : public PanelTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(WindowFill, WritesExactlyTheExpectedCells) {
  const FillCase &c = GetParam();
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.command(0x36, {c.mode});
  bus.window(c.c0, c.r0, c.c1, c.r1);
  std::vector<std::uint16_t> colours;
  for (unsigned i = 1; i <= c.pixels; ++i) colours.push_back(static_cast<std::uint16_t>(i));
  bus.pixels(colours);

  EXPECT_EQ(panel.window(),
            (AddressWindow{static_cast<std::uint16_t>(c.c0), static_cast<std::uint16_t>(c.c1),
                           static_cast<std::uint16_t>(c.r0), static_cast<std::uint16_t>(c.r1)}));
  std::vector<std::uint16_t> expected(Panel::kMemoryColumns * Panel::kMemoryRows, kSentinel);
  for (const Cell &cell : c.expect)
    expected[cell.row * Panel::kMemoryColumns + cell.col] = cell.colour;
  for (unsigned row = 0; row < Panel::kMemoryRows; ++row) {
    for (unsigned col = 0; col < Panel::kMemoryColumns; ++col) {
      ASSERT_EQ(panel.memory(col, row), expected[row * Panel::kMemoryColumns + col])
          << "memory (" << col << ", " << row << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Panel, WindowFill, ::testing::ValuesIn(kFillCases),
                         [](const auto &info) { return info.param.name; });

TEST_F(PanelTest, PixelsBeyondLastColumnAreDroppedNotWrappedIntoNextRow) {
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.window(238, 0, 241, 0);
  bus.pixels({1, 2, 3, 4});
  EXPECT_EQ(panel.memory(238, 0), 1);
  EXPECT_EQ(panel.memory(239, 0), 2);
  EXPECT_EQ(panel.memory(0, 1), kSentinel);
  EXPECT_EQ(panel.memory(1, 1), kSentinel);
}

TEST_F(PanelTest, EmptyWindowWritesNothing) {
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.window(5, 5, 4, 5);
  bus.pixels({1, 2});
  for (unsigned col = 0; col < 240; ++col) ASSERT_EQ(panel.memory(col, 5), kSentinel);
}

TEST_F(PanelTest, NonRgb565PixelsAreStoredAsRgb565) {
  bus.power_up();  // pixel format still the power-on 0x66
  bus.window(0, 0, 0, 0);
  bus.pixels({0x1234});
  EXPECT_EQ(panel.memory(0, 0), 0x1234);
}

TEST_F(PanelTest, MemoryAndGlassOutsideTheirSizeThrow) {
  EXPECT_THROW(panel.memory(240, 0), std::out_of_range);
  EXPECT_THROW(panel.memory(0, 320), std::out_of_range);
  EXPECT_EQ(panel.memory(239, 319), kSentinel);
  EXPECT_THROW(panel.glass(0, 240), std::out_of_range);  // memory row 240 is off the glass
  EXPECT_THROW(panel.glass(240, 0), std::out_of_range);
  std::uint16_t row[240];
  EXPECT_THROW(panel.glass_row(240, row), std::out_of_range);
}

// --- Glass states
// ---------------------------------------------------------------------------------

enum class Shows { Black, Inverted, TrueColour };

struct GlassCase {
  std::string name;
  std::vector<std::uint8_t> commands;
  bool sleeping, display_on, inverted;
  Shows shows;
};

void PrintTo(const GlassCase &c, std::ostream *os) {
  *os << c.name;
}

const GlassCase kGlassCases[] = {
    {"power_on", {}, true, false, false, Shows::Black},
    {"sleep_out_only", {0x11}, false, false, false, Shows::Black},
    {"display_on_only", {0x29}, true, true, false, Shows::Black},
    {"awake_and_on_without_inversion", {0x11, 0x29}, false, true, false, Shows::Inverted},
    {"awake_on_inverted", {0x11, 0x29, 0x21}, false, true, true, Shows::TrueColour},
    {"inversion_before_wake", {0x21, 0x11, 0x29}, false, true, true, Shows::TrueColour},
    {"inversion_off_again", {0x11, 0x29, 0x21, 0x20}, false, true, false, Shows::Inverted},
    {"display_off_again", {0x11, 0x29, 0x21, 0x28}, false, false, true, Shows::Black},
    {"sleep_in_again", {0x11, 0x29, 0x21, 0x10}, true, true, true, Shows::Black},
    {"normal_mode_and_nop_change_nothing",
     {0x11, 0x29, 0x21, 0x13, 0x00},
     false,
     true,
     true,
     Shows::TrueColour},
};

class GlassState : public PanelTest, public ::testing::WithParamInterface<GlassCase> {};

TEST_P(GlassState, ShowsMemoryAsTheStateSays) {
  const GlassCase &c = GetParam();
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.window(0, 0, 1, 0);
  bus.pixels({0xF800, 0x1234});
  for (std::uint8_t code : c.commands) bus.command(code);

  EXPECT_EQ(panel.sleeping(), c.sleeping);
  EXPECT_EQ(panel.display_on(), c.display_on);
  EXPECT_EQ(panel.inverted(), c.inverted);
  const Cell probes[] = {{0, 0, 0xF800}, {1, 0, 0x1234}, {2, 0, kSentinel}, {0, 239, kSentinel}};
  for (const Cell &p : probes) {
    std::uint16_t want = 0x0000;
    if (c.shows == Shows::TrueColour) want = p.colour;
    if (c.shows == Shows::Inverted) want = static_cast<std::uint16_t>(~p.colour);
    EXPECT_EQ(panel.glass(p.col, p.row), want) << "glass (" << p.col << ", " << p.row << ")";
    EXPECT_EQ(panel.memory(p.col, p.row), p.colour) << "memory changed by a display command";
  }
}

INSTANTIATE_TEST_SUITE_P(Panel, GlassState, ::testing::ValuesIn(kGlassCases),
                         [](const auto &info) { return info.param.name; });

// --- Reset
// ----------------------------------------------------------------------------------------

struct ResetCase {
  std::string name;
  bool by_pin;  // else software reset 0x01
};

void PrintTo(const ResetCase &c, std::ostream *os) {
  *os << c.name;
}

class Reset : public PanelTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(Reset, ReturnsToPowerOnStateAndKeepsMemory) {
  paneltest::run_driver_init(bus);
  bus.window(3, 4, 5, 6);
  bus.pixels({0x0101, 0x0202});
  const std::uint16_t kept = panel.memory(239 - 4, 3);  // first pixel under 0x70
  ASSERT_EQ(kept, 0x0101);
  ASSERT_FALSE(panel.sleeping());

  if (GetParam().by_pin) {
    bus.rst(false);
    EXPECT_TRUE(panel.in_reset());
  } else {
    bus.command(0x01);
    EXPECT_FALSE(panel.in_reset());
  }
  EXPECT_TRUE(panel.sleeping());
  EXPECT_FALSE(panel.display_on());
  EXPECT_FALSE(panel.inverted());
  EXPECT_EQ(panel.address_mode(), 0x00);
  EXPECT_EQ(panel.pixel_format(), 0x66);
  EXPECT_EQ(panel.window(), AddressWindow{});
  EXPECT_EQ(panel.window(), (AddressWindow{0, 239, 0, 319}));
  EXPECT_EQ(panel.memory(239 - 4, 3), kept);
  EXPECT_EQ(panel.glass(0, 0), 0x0000);

  // Reset ended the memory write: data bytes now are not pixels of the old window.
  if (GetParam().by_pin) bus.rst(true);
  bus.pixels({0x0303});
  EXPECT_EQ(panel.memory(239 - 4, 5), kSentinel) << "the old stream's next pixel";

  // The controller takes commands again once out of reset, in native order.
  EXPECT_FALSE(panel.in_reset());
  bus.command(0x3A, {0x05});
  bus.window(7, 8, 7, 8);
  bus.pixels({0x0707});
  EXPECT_EQ(panel.memory(7, 8), 0x0707);
}

INSTANTIATE_TEST_SUITE_P(Panel, Reset,
                         ::testing::ValuesIn(std::vector<ResetCase>{{"reset_pin", true},
                                                                    {"software_reset", false}}),
                         [](const auto &info) { return info.param.name; });

TEST_F(PanelTest, PowersUpHeldInResetWhileThePinsReadLow) {
  EXPECT_TRUE(panel.in_reset());
  bus.framed(false, 0x11);
  EXPECT_TRUE(panel.sleeping());
  EXPECT_TRUE(log.commands.empty());
  bus.rst(true);
  bus.framed(false, 0x11);
  EXPECT_FALSE(panel.sleeping());
}

TEST_F(PanelTest, IncompleteColumnAddressLeavesWindowUnchanged) {
  bus.power_up();
  bus.command(0x2A, {0x00, 0x05});
  bus.command(0x00);
  EXPECT_EQ(panel.window(), AddressWindow{});
}

// --- Spans: a transfer told in one piece lands as it would byte by byte
// ---------------------------

struct SpanCase {
  std::string name;
  std::uint8_t mode;
  unsigned c0, r0, c1, r1;  // the window, inclusive
  std::size_t pixels;       // sent, whatever the window holds
  std::size_t chunk;        // bytes per span (0: all in one)
  bool odd_tail = false;    // one more byte: half a pixel
  bool lands = true;        // some pixel reaches memory
};

void PrintTo(const SpanCase &c, std::ostream *os) {
  *os << c.name;
}

// What a panel made of a stream: its whole memory, counters, warnings and stream records, and
// the memory each full-frame callback saw.
struct Outcome {
  std::vector<std::uint16_t> memory;
  std::uint64_t full_frames, window_writes, bus_bytes;
  std::vector<std::string> warnings;
  std::vector<std::uint64_t> stream_bytes, stream_pixels;
  std::vector<sim::Time> stream_ends;
  std::vector<std::uint64_t> seen_at_frames;  // sum of memory in each callback
};

Outcome run_span_case(const SpanCase &c, std::size_t chunk) {
  Panel panel{kSentinel};
  Bus bus{panel};
  paneltest::PanelLog log{panel};
  Outcome out;
  panel.on_full_frame([&](const Panel &p) {
    std::uint64_t sum = 0;
    for (unsigned r = 0; r < Panel::kMemoryRows; ++r) {
      for (unsigned col = 0; col < Panel::kMemoryColumns; ++col) sum += p.memory(col, r);
    }
    out.seen_at_frames.push_back(sum);
  });
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.command(0x36, {c.mode});
  bus.window(c.c0, c.r0, c.c1, c.r1);
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < c.pixels; ++i) {
    const auto colour = static_cast<std::uint16_t>(i * 7 + 1);
    bytes.push_back(Bus::hi(colour));
    bytes.push_back(Bus::lo(colour));
  }
  if (c.odd_tail) bytes.push_back(0xAB);
  bus.data(bytes, chunk);
  bus.command(0x00);  // ends the stream
  panel.finish(bus.now());
  for (unsigned r = 0; r < Panel::kMemoryRows; ++r) {
    for (unsigned col = 0; col < Panel::kMemoryColumns; ++col) {
      out.memory.push_back(panel.memory(col, r));
    }
  }
  out.full_frames = panel.full_frames();
  out.window_writes = panel.window_writes();
  out.bus_bytes = panel.bus_bytes();
  for (const sim::Warning &w : panel.warnings()) out.warnings.push_back(w.text);
  for (const sim::PixelStream &st : log.streams) {
    out.stream_bytes.push_back(st.bytes);
    out.stream_pixels.push_back(st.pixels);
    out.stream_ends.push_back(st.end);
  }
  return out;
}

class Spans : public ::testing::TestWithParam<SpanCase> {};

TEST_P(Spans, LandLikeTheSameBytesOneByOne) {
  const SpanCase &c = GetParam();
  const Outcome bytewise = run_span_case(c, 1);
  const Outcome spans = run_span_case(c, c.chunk);
  EXPECT_EQ(spans.memory, bytewise.memory);
  EXPECT_EQ(spans.full_frames, bytewise.full_frames);
  EXPECT_EQ(spans.window_writes, bytewise.window_writes);
  EXPECT_EQ(spans.bus_bytes, bytewise.bus_bytes);
  EXPECT_EQ(spans.warnings, bytewise.warnings);
  EXPECT_EQ(spans.stream_bytes, bytewise.stream_bytes);
  EXPECT_EQ(spans.stream_pixels, bytewise.stream_pixels);
  EXPECT_EQ(spans.stream_ends, bytewise.stream_ends);
  EXPECT_EQ(spans.seen_at_frames, bytewise.seen_at_frames);
  const bool untouched = std::all_of(bytewise.memory.begin(), bytewise.memory.end(),
                                     [](std::uint16_t v) { return v == kSentinel; });
  EXPECT_EQ(untouched, !c.lands) << "the case does not test what it says";
}

INSTANTIATE_TEST_SUITE_P(Panel, Spans,
                         ::testing::ValuesIn(std::vector<SpanCase>{
                             {"KeySquareRowsUnderTheDemosMode", 0x70, 135, 3, 164, 32, 900, 60},
                             {"KeySquareInOneSpan", 0x70, 135, 3, 164, 32, 900, 0},
                             {"OddSpansSplitPixels", 0x70, 135, 3, 164, 32, 900, 7},
                             {"NativeOrder", 0x00, 10, 20, 49, 29, 400, 33},
                             {"BothMirrors", 0xC0, 0, 0, 99, 9, 1000, 0},
                             {"ExchangeAndRowMirror", 0xA0, 0, 0, 319, 1, 640, 101},
                             {"WholeGlassFrameThenMore", 0x70, 0, 0, 239, 239, 57600 + 300, 480},
                             {"WholeGlassFrameInOneSpan", 0x00, 0, 0, 239, 239, 57600 + 5, 0},
                             {"OverrunWrapsToTheStart", 0x00, 5, 5, 14, 6, 45, 0},
                             {"ShortStreamWithHalfAPixel", 0x70, 0, 0, 9, 9, 55, 0, true},
                             {"WindowPartlyOutsideMemory", 0x00, 200, 310, 259, 329, 60 * 20, 0},
                             {"ExchangedWindowPartlyOutside", 0x20, 300, 230, 339, 249, 800, 77},
                             {"EmptyWindow", 0x00, 20, 0, 10, 5, 30, 0, false, false},
                         }),
                         [](const auto &info) { return info.param.name; });

// --- Counters, streams, callback, command log ----------------------------------------------------

TEST_F(PanelTest, CountsFullFramesApartFromWindowWrites) {
  paneltest::run_driver_init(bus);
  bus.window(0, 0, 239, 239);
  const sim::Time frame_start = bus.now();  // dc/cs take no time
  bus.pixels(test_frame());
  const sim::Time frame_end = bus.now();
  bus.window(135, 3, 164, 32);
  bus.pixels(std::vector<std::uint16_t>(30 * 30, 0x07E0));
  // The init's own 0x2C carries no pixels: not a stream.
  panel.finish(bus.now());

  EXPECT_EQ(panel.full_frames(), 1u);
  EXPECT_EQ(panel.window_writes(), 1u);
  ASSERT_EQ(log.streams.size(), 2u);
  const sim::PixelStream &frame = log.streams[0];
  EXPECT_TRUE(frame.full_panel);
  EXPECT_EQ(frame.pixels, 57600u);
  EXPECT_EQ(frame.bytes, 115200u);
  EXPECT_EQ(frame.start, frame_start);
  // The bus clocks bytes in thirds of a nanosecond: the end is where its byte clock puts it.
  EXPECT_EQ(frame.end, frame_end);
  EXPECT_EQ(frame.window, (AddressWindow{0, 239, 0, 239}));
  EXPECT_EQ(frame.address_mode, 0x70);
  const sim::PixelStream &square = log.streams[1];
  EXPECT_FALSE(square.full_panel);
  EXPECT_EQ(square.pixels, 900u);
  EXPECT_EQ(square.window, (AddressWindow{135, 164, 3, 32}));
  EXPECT_LT(frame.end, square.start);
  EXPECT_EQ(panel.bus_bytes(), 65u + 11 + 115200 + 11 + 1800);
  EXPECT_TRUE(panel.warnings().empty()) << panel.warnings().front().text;
}

TEST_F(PanelTest, NativeWindowOverWholeMemoryCountsAsFullFrame) {
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.window(0, 0, 239, 319);
  bus.pixels(std::vector<std::uint16_t>(240 * 320, 0x0001));
  panel.finish(bus.now());
  EXPECT_EQ(panel.full_frames(), 1u);
  EXPECT_EQ(panel.window_writes(), 0u);
}

TEST_F(PanelTest, ShortWholeGlassStreamIsAWindowWriteNotAFrame) {
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.window(0, 0, 239, 239);
  bus.pixels(std::vector<std::uint16_t>(240 * 239, 0x0001));
  panel.finish(bus.now());
  EXPECT_EQ(panel.full_frames(), 0u);
  EXPECT_EQ(panel.window_writes(), 1u);
}

TEST_F(PanelTest, FullFrameCallbackSeesTheCompletedGlass) {
  int calls = 0;
  panel.on_full_frame([&](const Panel &p) {
    ++calls;
    EXPECT_EQ(p.full_frames(), static_cast<std::uint64_t>(calls));
    // The last frame pixel (239, 239) is already on the glass, at viewer (0, 239).
    EXPECT_EQ(p.glass(0, 239), frame_colour(239, 239));
  });
  paneltest::run_driver_init(bus);
  bus.window(0, 0, 239, 239);
  bus.pixels(test_frame());
  EXPECT_EQ(calls, 1);
  bus.window(0, 0, 29, 29);
  bus.pixels(std::vector<std::uint16_t>(900, 0x001F));
  EXPECT_EQ(calls, 1);
  bus.window(0, 0, 239, 239);
  bus.pixels(test_frame());
  EXPECT_EQ(calls, 2);
}

TEST_F(PanelTest, CommandLogHoldsEachCommandWithItsParameters) {
  paneltest::run_driver_init(bus);
  bus.window(135, 3, 164, 32);
  bus.pixels(std::vector<std::uint16_t>(900, 0));

  std::vector<paneltest::InitStep> want = paneltest::driver_init();
  want.push_back({0x2A, {0x00, 0x87, 0x00, 0xA4}});
  want.push_back({0x2B, {0x00, 0x03, 0x00, 0x20}});
  want.push_back({0x2C, {}});
  ASSERT_EQ(log.commands.size(), want.size());
  sim::Time last = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const sim::CommandRecord &got = log.commands[i];
    EXPECT_EQ(got.code, want[i].command) << "command " << i;
    EXPECT_EQ(got.params, want[i].params) << "command " << i;
    if (i > 0) {
      EXPECT_GT(got.t, last) << "command " << i;
    }
    last = got.t;
  }
}

// --- Bus and byte log
// -----------------------------------------------------------------------------

TEST_F(PanelTest, ByteLogKeepsEveryBusByteWithItsFraming) {
  bus.power_up();
  log.record_bytes = true;
  const sim::Time t0 = bus.now();
  bus.raw(0xAA);  // chip select still high
  const sim::Time t1 = bus.now();
  bus.command(0x36, {0x70});
  bus.rst(false);
  const sim::Time t3 = bus.now();
  bus.framed(false, 0x29);

  struct Want {
    sim::Time t;
    std::uint8_t value;
    bool dc, received;
  };
  const Want want[] = {{t0, 0xAA, false, false},
                       {t1, 0x36, false, true},
                       {t1 + 853, 0x70, true, true},  // one byte time (853.3 ns) later
                       {t3, 0x29, false, false}};
  ASSERT_EQ(log.bytes.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const paneltest::BusByteRecord &got = log.bytes[i];
    EXPECT_EQ(got.t, want[i].t) << "byte " << i;
    EXPECT_EQ(got.value, want[i].value) << "byte " << i;
    EXPECT_EQ(got.dc, want[i].dc) << "byte " << i;
    EXPECT_EQ(got.received, want[i].received) << "byte " << i;
  }
  EXPECT_EQ(panel.bus_bytes(), std::size(want));
  log.record_bytes = false;
  bus.rst(true);
  bus.framed(false, 0x29);
  EXPECT_EQ(log.bytes.size(), std::size(want));
  EXPECT_EQ(panel.bus_bytes(), std::size(want) + 1);
}

TEST_F(PanelTest, BytesOfOtherBusesAreNotItsBus) {
  bus.power_up();
  bus.dc(false);
  bus.cs(false);
  bus.raw(0x11, 0, sim::wiring::kLcdSck, sim::wiring::kLcdMosi);   // other controller
  bus.raw(0x11, sim::wiring::kLcdSpi, -1, sim::wiring::kLcdMosi);  // clock pin not in SPI use
  bus.raw(0x11, sim::wiring::kLcdSpi, sim::wiring::kLcdSck, 15);   // data on another pin
  EXPECT_EQ(panel.bus_bytes(), 0u);
  EXPECT_TRUE(panel.sleeping());
  EXPECT_TRUE(panel.warnings().empty());
  bus.raw(0x11);
  EXPECT_EQ(panel.bus_bytes(), 1u);
  EXPECT_FALSE(panel.sleeping());
}

TEST_F(PanelTest, OtherPinsDoNotFrameTheBus) {
  bus.power_up();
  bus.dc(false);
  bus.pin(sim::wiring::kLcdBl, false);
  bus.pin(9, false);
  bus.raw(0x11);  // chip select still high
  EXPECT_TRUE(panel.sleeping());
}

}  // namespace

// A controller wired elsewhere follows its own pins and bus, and none of this board's.
TEST(PanelPins, AControllerOnOtherPinsFollowsThemAlone) {
  sim::PanelConfig config;
  config.pins = {/*cs=*/1, /*dc=*/2, /*rst=*/3, /*spi=*/0, /*sck=*/18, /*mosi=*/19};
  Panel panel{config};
  Bus bus{panel};
  EXPECT_EQ(panel.interests().pins,
            sim::Interests::pin(1) | sim::Interests::pin(2) | sim::Interests::pin(3));

  bus.rst(true);  // this board's reset pin
  EXPECT_TRUE(panel.in_reset());
  bus.pin(3, true);
  EXPECT_FALSE(panel.in_reset());

  bus.pin(1, false);  // its chip select low, its data/command low: a command
  bus.pin(2, false);
  bus.raw(0x11);  // on this board's LCD bus
  EXPECT_EQ(panel.bus_bytes(), 0u);
  EXPECT_TRUE(panel.sleeping());
  bus.raw(0x11, 0, 18, 19);
  EXPECT_EQ(panel.bus_bytes(), 1u);
  EXPECT_FALSE(panel.sleeping());
}
