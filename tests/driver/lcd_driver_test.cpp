// The display driver at the bus: what LCD_1IN3_* put on the link and what reached the glass.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "DEV_Config.h"
#include "LCD_1in3.h"
#include "board/board.h"
#include "board/wiring.h"
#include "bus_recorder.h"
#include "driver_init.h"
#include "panel/panel.h"

namespace {

using test::BusEvent;

constexpr std::uint16_t kSentinel = 0x1234;
constexpr sim::Time kMs = 1000000;

// A data/command role and a byte, as the link carries it.
struct Wire {
  bool dc;
  std::uint8_t value;
  friend bool operator==(const Wire &a, const Wire &b) {
    return a.dc == b.dc && a.value == b.value;
  }
};

std::vector<Wire> command(std::uint8_t code, std::vector<std::uint8_t> params = {}) {
  std::vector<Wire> out{{false, code}};
  for (std::uint8_t p : params) out.push_back({true, p});
  return out;
}

void append(std::vector<Wire> &to, const std::vector<Wire> &more) {
  to.insert(to.end(), more.begin(), more.end());
}

std::vector<Wire> window_bytes(unsigned x0, unsigned y0, unsigned x1, unsigned y1) {
  std::vector<Wire> out;
  auto hi = [](unsigned v) { return static_cast<std::uint8_t>(v >> 8); };
  auto lo = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
  append(out, command(0x2A, {hi(x0), lo(x0), hi(x1 - 1), lo(x1 - 1)}));
  append(out, command(0x2B, {hi(y0), lo(y0), hi(y1 - 1), lo(y1 - 1)}));
  append(out, command(0x2C));
  return out;
}

std::vector<Wire> wires(const std::vector<BusEvent> &bytes) {
  std::vector<Wire> out;
  for (const BusEvent &b : bytes) out.push_back({b.dc, b.value});
  return out;
}

// A frame buffer whose every byte tells where it came from.
std::unique_ptr<std::uint16_t[]> patterned_frame() {
  auto frame = std::make_unique<std::uint16_t[]>(240 * 240);
  auto *bytes = reinterpret_cast<std::uint8_t *>(frame.get());
  for (std::size_t i = 0; i < 115200; i++) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 480);
  return frame;
}

class LcdDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    board_.add_observer(&panel_);
    board_.add_observer(&bus_);
    DEV_Module_Init();
  }

  // Brings the controller up and forgets the traffic so far.
  void init(std::uint8_t scan_dir = 0) {
    LCD_1IN3_Init(scan_dir);
    bus_.clear();
  }

  sim::Board board_;
  sim::Panel panel_{kSentinel};
  test::BusRecorder bus_;
};

// The register sequence of this panel as it goes on the link.
std::vector<Wire> expected_init(std::uint8_t address_mode) {
  std::vector<Wire> out;
  for (const testsupport::InitStep &s : testsupport::driver_init(address_mode)) {
    append(out, command(s.command, s.params));
  }
  return out;
}

struct ScanCase {
  const char *name;
  std::uint8_t scan_dir;
  std::uint8_t address_mode;
};

void PrintTo(const ScanCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdInit : public LcdDriver, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(LcdInit, SendsTheSixtyFiveByteSequenceAndFillsTheRecord) {
  const ScanCase &c = GetParam();
  LCD_1IN3_Init(c.scan_dir);

  const std::vector<BusEvent> bytes = bus_.bytes();
  EXPECT_EQ(bytes.size(), 65u);
  EXPECT_EQ(wires(bytes), expected_init(c.address_mode));
  EXPECT_EQ(LCD_1IN3.WIDTH, 240);
  EXPECT_EQ(LCD_1IN3.HEIGHT, 240);
  EXPECT_EQ(LCD_1IN3.SCAN_DIR, c.scan_dir);

  EXPECT_FALSE(panel_.in_reset());
  EXPECT_FALSE(panel_.sleeping());
  EXPECT_TRUE(panel_.display_on());
  EXPECT_TRUE(panel_.inverted());
  EXPECT_EQ(panel_.address_mode(), c.address_mode);
  EXPECT_EQ(panel_.pixel_format(), 0x05);
  EXPECT_TRUE(panel_.warnings().empty()) << panel_.warnings().front().text;
}

INSTANTIATE_TEST_SUITE_P(ScanDirections, LcdInit,
                         ::testing::Values(ScanCase{"Horizontal", 0, 0x70},
                                           ScanCase{"Vertical", 1, 0x00},
                                           ScanCase{"AnyNonZero", 200, 0x00}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LcdDriver, InitFramesEveryByteInItsOwnChipSelectPeriod) {
  LCD_1IN3_Init(0);
  // Between two bytes chip select goes high and low again; each byte sees it low.
  bool cs_rose_since_byte = true;
  int bytes = 0;
  for (const BusEvent &e : bus_.events()) {
    if (e.kind == BusEvent::Kind::Pin && e.pin == sim::wiring::kLcdCs && e.level) {
      cs_rose_since_byte = true;
    }
    if (e.kind == BusEvent::Kind::Byte) {
      EXPECT_FALSE(e.cs) << "byte " << bytes << " sent with chip select high";
      EXPECT_TRUE(cs_rose_since_byte) << "byte " << bytes << " shares a chip-select period";
      cs_rose_since_byte = false;
      bytes++;
    }
  }
  EXPECT_EQ(bytes, 65);
  const BusEvent &last = bus_.events().back();
  EXPECT_EQ(last.kind, BusEvent::Kind::Pin);
  EXPECT_EQ(last.pin, sim::wiring::kLcdCs);
  EXPECT_TRUE(last.level) << "chip select left low after the sequence";
}

TEST_F(LcdDriver, InitWaitsFiveTimesInSimulatedTime) {
  const sim::Time start = board_.now();
  LCD_1IN3_Init(0);

  // The reset pulse: high, low, high, each held 100 ms. Besides the waits only the calls' own
  // costs pass (a few ns each, well under a microsecond in all).
  constexpr sim::Time kCalls = 1000;
  std::vector<sim::Time> rst_edges;
  for (const BusEvent &e : bus_.events()) {
    if (e.kind == BusEvent::Kind::Pin && e.pin == sim::wiring::kLcdRst) rst_edges.push_back(e.t);
  }
  ASSERT_EQ(rst_edges.size(), 3u);
  EXPECT_LT(rst_edges[0] - start, kCalls);
  EXPECT_NEAR(static_cast<double>(rst_edges[1] - rst_edges[0]), 100.0 * kMs, kCalls);
  EXPECT_NEAR(static_cast<double>(rst_edges[2] - rst_edges[1]), 100.0 * kMs, kCalls);

  // Gaps between consecutive bytes of a millisecond or more are the waits.
  const std::vector<BusEvent> bytes = bus_.bytes();
  ASSERT_EQ(bytes.size(), 65u);
  EXPECT_NEAR(static_cast<double>(bytes[0].t - rst_edges[2]), 100.0 * kMs, kCalls);
  std::vector<std::pair<std::uint8_t, sim::Time>> waits;  // command before the gap, gap length
  for (std::size_t i = 1; i < bytes.size(); i++) {
    const sim::Time gap = bytes[i].t - bytes[i - 1].t;
    if (gap >= kMs) waits.push_back({bytes[i - 1].value, gap});
  }
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[0].first, 0x11);
  EXPECT_NEAR(static_cast<double>(waits[0].second), 120.0 * kMs, kCalls);
  EXPECT_EQ(waits[1].first, 0x21);
  EXPECT_NEAR(static_cast<double>(waits[1].second), 120.0 * kMs, kCalls);
}

struct WindowCase {
  const char *name;
  std::uint16_t x0, y0, x1, y1;
  std::vector<std::uint8_t> columns, rows;
};

void PrintTo(const WindowCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdWindow : public LcdDriver, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(LcdWindow, SendsInclusiveEndsBigEndian) {
  const WindowCase &c = GetParam();
  init();
  LCD_1IN3_SetWindows(c.x0, c.y0, c.x1, c.y1);

  std::vector<Wire> expected = command(0x2A, c.columns);
  append(expected, command(0x2B, c.rows));
  append(expected, command(0x2C));
  EXPECT_EQ(wires(bus_.bytes()), expected);
  // Left with data/command low and chip select high.
  EXPECT_FALSE(gpio_get(sim::wiring::kLcdDc));
  EXPECT_TRUE(gpio_get(sim::wiring::kLcdCs));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LcdWindow,
    ::testing::Values(
        WindowCase{"WholePanel", 0, 0, 240, 240, {0, 0, 0, 0xEF}, {0, 0, 0, 0xEF}},
        WindowCase{"KeyA", 135, 3, 165, 33, {0, 0x87, 0, 0xA4}, {0, 0x03, 0, 0x20}},
        WindowCase{"ClippedToPanel", 230, 200, 400, 300, {0, 230, 0, 0xEF}, {0, 200, 0, 0xEF}}),
    [](const auto &info) { return std::string(info.param.name); });

struct ClearCase {
  const char *name;
  std::uint16_t color;
};

void PrintTo(const ClearCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdClear : public LcdDriver, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(LcdClear, StreamsTheColourOverTheWholePanelInOneChipSelectPeriod) {
  const std::uint16_t color = GetParam().color;
  init();
  LCD_1IN3_Clear(color);

  const std::vector<BusEvent> bytes = bus_.bytes();
  ASSERT_EQ(bytes.size(), 11u + 115200u);
  EXPECT_EQ(wires({bytes.begin(), bytes.begin() + 11}), window_bytes(0, 0, 240, 240));
  for (std::size_t i = 11; i < bytes.size(); i++) {
    const std::uint8_t want = (i - 11) % 2 == 0 ? color >> 8 : color & 0xFF;
    ASSERT_EQ(bytes[i].value, want) << "pixel byte " << i - 11;
    ASSERT_TRUE(bytes[i].dc) << "pixel byte " << i - 11 << " sent as a command";
    ASSERT_FALSE(bytes[i].cs) << "pixel byte " << i - 11 << " with chip select high";
  }
  // One chip-select period: no edge of chip select or data/command inside the stream.
  int edges_in_stream = 0;
  bool in_stream = false;
  std::size_t seen = 0;
  for (const BusEvent &e : bus_.events()) {
    if (e.kind == BusEvent::Kind::Byte && ++seen == 12) in_stream = true;
    if (in_stream && e.kind == BusEvent::Kind::Pin && seen < bytes.size()) edges_in_stream++;
  }
  EXPECT_EQ(edges_in_stream, 0);
  EXPECT_TRUE(gpio_get(sim::wiring::kLcdCs));

  for (unsigned y = 0; y < 240; y += 7) {
    for (unsigned x = 0; x < 240; x += 7) ASSERT_EQ(panel_.glass(x, y), color) << x << "," << y;
  }
  EXPECT_EQ(panel_.full_frames(), 1u);
  EXPECT_TRUE(panel_.warnings().empty());
}

INSTANTIATE_TEST_SUITE_P(Colours, LcdClear,
                         ::testing::Values(ClearCase{"Red", 0xF800}, ClearCase{"White", 0xFFFF}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LcdDriver, ClearCoversThePanelWhateverTheRecordHolds) {
  init();
  LCD_1IN3.WIDTH = 10;
  LCD_1IN3.HEIGHT = 10;
  LCD_1IN3_Clear(0x07E0);
  EXPECT_EQ(bus_.bytes().size(), 11u + 115200u);
  EXPECT_EQ(panel_.glass(239, 239), 0x07E0);
}

TEST_F(LcdDriver, WholeFrameEqualsTheWholePanelWindow) {
  init();
  auto frame = patterned_frame();
  LCD_1IN3_Display(frame.get());
  const std::vector<Wire> display = wires(bus_.bytes());
  bus_.clear();
  LCD_1IN3_DisplayWindows(0, 0, 240, 240, frame.get());
  EXPECT_EQ(wires(bus_.bytes()), display);

  std::vector<Wire> expected = window_bytes(0, 0, 240, 240);
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.get());
  for (std::size_t i = 0; i < 115200; i++) expected.push_back({true, bytes[i]});
  EXPECT_EQ(display, expected);
}

TEST_F(LcdDriver, FrameAppearsTurnedAQuarterClockwiseUnderScanDirectionZero) {
  init(0);
  auto frame = patterned_frame();
  LCD_1IN3_Display(frame.get());
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.get());
  auto frame_pixel = [&](unsigned fx, unsigned fy) {
    const std::size_t at = 2 * (240 * fy + fx);
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
  };
  for (unsigned y = 0; y < 240; y += 13) {
    for (unsigned x = 0; x < 240; x += 11) {
      ASSERT_EQ(panel_.glass(x, y), frame_pixel(y, 239 - x)) << "viewer " << x << "," << y;
    }
  }
}

struct RectCase {
  const char *name;
  std::uint16_t x0, y0, x1, y1;      // as passed
  std::uint16_t cx0, cy0, cx1, cy1;  // the clipped rectangle that goes out (empty: nothing)
};

void PrintTo(const RectCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdDisplayWindows : public LcdDriver, public ::testing::WithParamInterface<RectCase> {};

TEST_P(LcdDisplayWindows, SendsEachRowOfTheRectangleFromItsPlaceInTheFrame) {
  const RectCase &c = GetParam();
  init(1);  // native order: memory column x, row y is frame pixel (x, y)
  // Exactly the frame's 115,200 bytes: a read past them is an address-sanitizer fault.
  auto frame = patterned_frame();
  LCD_1IN3_DisplayWindows(c.x0, c.y0, c.x1, c.y1, frame.get());

  const std::vector<BusEvent> bytes = bus_.bytes();
  if (c.cx0 >= c.cx1 || c.cy0 >= c.cy1) {
    EXPECT_TRUE(bytes.empty()) << bytes.size() << " bytes sent for an empty rectangle";
    return;
  }
  std::vector<Wire> expected = window_bytes(c.cx0, c.cy0, c.cx1, c.cy1);
  const auto *fb = reinterpret_cast<const std::uint8_t *>(frame.get());
  for (unsigned y = c.cy0; y < c.cy1; y++) {
    for (std::size_t i = 2 * (240 * y + c.cx0); i < 2 * (240 * y + c.cx1); i++) {
      expected.push_back({true, fb[i]});
    }
  }
  EXPECT_EQ(wires(bytes), expected);
  EXPECT_TRUE(panel_.warnings().empty()) << panel_.warnings().front().text;

  // On the glass: the rectangle from the frame, the sentinel around it.
  for (unsigned y = 0; y < 240; y++) {
    for (unsigned x = 0; x < 240; x++) {
      const bool inside = x >= c.cx0 && x < c.cx1 && y >= c.cy0 && y < c.cy1;
      const std::size_t at = 2 * (240 * y + x);
      const std::uint16_t want = inside ? fb[at] << 8 | fb[at + 1] : kSentinel;
      ASSERT_EQ(panel_.memory(x, y), want) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, LcdDisplayWindows,
    ::testing::Values(RectCase{"KeyA", 135, 3, 165, 33, 135, 3, 165, 33},
                      RectCase{"LastRowIncluded", 0, 239, 240, 240, 0, 239, 240, 240},
                      RectCase{"SinglePixel", 239, 239, 240, 240, 239, 239, 240, 240},
                      RectCase{"ClippedRightAndBottom", 200, 230, 300, 260, 200, 230, 240, 240},
                      RectCase{"ClippedHugeEnds", 5, 6, 65535, 65535, 5, 6, 240, 240},
                      RectCase{"EmptyWidth", 10, 10, 10, 20, 0, 0, 0, 0},
                      RectCase{"ReversedColumns", 20, 0, 10, 10, 0, 0, 0, 0},
                      RectCase{"ReversedRows", 0, 20, 10, 10, 0, 0, 0, 0},
                      RectCase{"StartsRightOfPanel", 250, 0, 260, 10, 0, 0, 0, 0},
                      RectCase{"StartsBelowPanel", 0, 240, 10, 250, 0, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LcdDriver, KeySquareWindowStreamsThirtyRowsFromOffset1710) {
  init();
  // Mark each row of the rectangle's first pixel, then check the stream's rows by their marks.
  auto frame = patterned_frame();
  LCD_1IN3_DisplayWindows(135, 3, 165, 33, frame.get());
  const std::vector<BusEvent> bytes = bus_.bytes();
  ASSERT_EQ(bytes.size(), 11u + 30u * 60u);
  const auto *fb = reinterpret_cast<const std::uint8_t *>(frame.get());
  for (unsigned row = 0; row < 30; row++) {
    const std::size_t offset = 1710 + 480 * row;
    ASSERT_EQ(std::memcmp(fb + offset, fb + 2 * (240 * (3 + row) + 135), 60), 0);
    for (unsigned i = 0; i < 60; i++) {
      ASSERT_EQ(bytes[11 + 60 * row + i].value, fb[offset + i]) << "row " << row << " byte " << i;
    }
  }
  // The last row sent is frame row 32.
  EXPECT_EQ(bytes.back().value, fb[2 * (240 * 32 + 164) + 1]);
}

}  // namespace
